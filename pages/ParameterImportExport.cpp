#include "pages/ParameterImportExport.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <QString>
#include <QWidget>

#include "Application/mfc/core/KeyArguments.h"
#include "Application/mfc/core/UIBaseClassDialog.h"
#include "Application/mfc/core/UiHelpers.h"
#include "Application/mfc/core/stand-in/Window.h"
#include "core/controller/IController.h"
#include "core/serial/Log.h"
#include "core/serial/Text.h"
#include "device/record/DeviceData.h"
#include "pages/FileChooser.h"
#include "pages/ParameterPage.h"
#include "store/message/IMessage.h"

namespace {

// Status lines that no other window shows: an export that could not be
// written, and a file that holds no parameter line.
const char* StatusKeyExportFailed() { return "00000006.0002.0001"; }
const char* StatusKeyImportFailed() { return "00000006.0002.0002"; }

constexpr int kFileLine = 0;
using linestate::kInProgress;
using linestate::kFailed;
using linestate::kSucceeded;

// The status line of a refused import or export: what is wrong, and where.
std::string FileFailureLine(const ParameterFileResult& r, bool import, const std::string& path)
{
    if (!import && r.error != 0) return ExportRefusedLine(path, r.error);
    const std::string line = std::to_string(r.line);
    switch (r.fault) {
    case ParameterFileFault::OwnStoreName:
        return KeyWithArguments(import ? "00000006.0009.0006" : "00000006.0009.0007", {r.keyword});
    case ParameterFileFault::NotANumber:
        return KeyWithArguments("00000006.0009.0001", {line, GbkToUtf8(r.keyword)});
    case ParameterFileFault::ChannelCountOutOfRange:
        return KeyWithArguments("00000006.0009.0002", {line, std::to_string(r.value), std::to_string(r.limit)});
    case ParameterFileFault::CurrentChannelNotListed:
        return KeyWithArguments("00000006.0009.0003", {line, std::to_string(r.value), std::to_string(r.limit)});
    case ParameterFileFault::LineTooLong:
        return KeyWithArguments("00000006.0009.0004", {line});
    case ParameterFileFault::NoParameterLine:
        return StatusKeyImportFailed();
    case ParameterFileFault::Unreadable:
    case ParameterFileFault::None:
        break;
    }
    return import ? "00000006.0009.0005" : StatusKeyExportFailed();
}

void ExportParameters(CUIBaseClassDialog& page, IController* controller, ParameterFileVariant variant)
{
    if (variant == ParameterFileVariant::Full && controller) {
        controller->SendBroadcast(CUIParameterPage::kReloadPagesEvent, 2);
    }
    const std::optional<QString> path =
        ChooseParameterFile(true, QString::fromStdU16String(DefaultParameterFileName(variant, g_DeviceData)));
    // The pages store their controls when they get the message they posted to
    // themselves; a dialog that ran no message loop of ours has not let them.
    ProcessPostedMessages();
    if (!path) return;
    page.ShowInfo(StatusKeyExporting(), kFileLine, kInProgress);
    const std::string chosen = path->toStdString();
    const ParameterFileResult r =
        ExportParameterFile(chosen, variant, g_DeviceData.Parameters, g_DeviceData.Capabilities);
    if (!r.ok()) {
        page.ShowInfo(FileFailureLine(r, false, chosen).c_str(), kFileLine, kFailed);
        return;
    }
    page.ShowInfo(StatusKeyExportDone(), kFileLine, kSucceeded);
}

void ImportParameters(CUIBaseClassDialog& page, IController* controller, ParameterFileVariant variant)
{
    const std::optional<QString> path = ChooseParameterFile(false, QString());
    if (!path) return;
    page.ShowInfo(StatusKeyImporting(), kFileLine, kInProgress);
    const std::string chosen = path->toStdString();
    const ParameterFileResult r =
        ImportParameterFile(chosen, variant, g_DeviceData.Parameters, g_DeviceData.Capabilities);
    if (!r.ok()) {
        page.ShowInfo(FileFailureLine(r, true, chosen).c_str(), kFileLine, kFailed);
        return;
    }
    if (controller) controller->SendBroadcast(CUIParameterPage::kReloadPagesEvent, 1);
    page.ShowInfo(StatusKeyImportDone(), kFileLine, kSucceeded);
}

// Runs an import or export. Nothing it throws may reach the window system,
// which would end the program and every unsaved edit with it: the throw is
// logged and the file line ends as failed, also when it was in progress, so
// that the status window (which stays while a line is in progress) can be
// closed again.
template <typename Work>
void EndingTheFileLine(CUIBaseClassDialog& page, bool import, Work&& work)
{
    std::string why;
    try {
        work();
        return;
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "unknown exception";
    }
    Log("Pelorn", {import ? "parameter import" : "parameter export", " ended by an exception: ", LogNative(why)});
    page.ShowInfo(KeyWithArguments(import ? "00000006.0011.0006" : "00000006.0011.0007", {why}).c_str(), kFileLine,
                  kFailed);
}

}  // namespace

std::string ExportRefusedLine(const std::string& path, int error)
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(path, ec);
    if (ec) folder = path;
    folder = folder.parent_path();
    switch (error) {
    case EACCES:
    case EPERM:
        return KeyWithArguments("00000006.0011.0001", {folder.string()});
    case ENOENT:
    case ENOTDIR:
        return KeyWithArguments("00000006.0011.0002", {folder.string()});
    case EROFS:
        return KeyWithArguments("00000006.0011.0003", {folder.string()});
    default:
        return KeyWithArguments("00000006.0011.0004", {path, std::strerror(error)});
    }
}

void RunParameterExport(CUIBaseClassDialog& page, IController* controller, ParameterFileVariant variant)
{
    EndingTheFileLine(page, false, [&] { ExportParameters(page, controller, variant); });
}

void RunParameterImport(CUIBaseClassDialog& page, IController* controller, ParameterFileVariant variant)
{
    EndingTheFileLine(page, true, [&] { ImportParameters(page, controller, variant); });
}
