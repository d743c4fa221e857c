#include "core/app/ServiceManager.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/affair/UnitsOfWork.h"
#include "core/app/TextTokenizer.h"
#include "core/controller/IDatamodel.h"
#include "core/controller/ProccessController.h"
#include "core/serial/Link.h"
#include "core/serial/Log.h"
#include "core/serial/StoreFactory.h"
#include "core/serial/Text.h"
#include "device/model/DataModel.h"
#include "store/language/Language.h"
#include "store/message/PrintMessage.h"
#include "platform/Relaunch.h"

namespace {

constexpr char kVersionSectionPath[] = "Resourse-Version";

// The key a version argument writes, or null for any other argument.
const char* VersionKeyOf(const std::string& name)
{
    if (name == "/lz") return "vask:SdbVersion:Chinese";
    if (name == "/le") return "vask:SdbVersion:English";
    return nullptr;
}

// The text before the first '=' (the whole text when there is none).
std::string ArgumentName(const std::string& argument)
{
    TextTokenizer tokens(argument.data(), static_cast<unsigned>(argument.size()), "=");
    return tokens.NextToken();
}

} // namespace

void KeepAlive(const void* object)
{
    if (!object) return;
    // Never destroyed, so what it holds is still reachable at exit.
    static auto* kept = new std::vector<const void*>();
    static std::mutex mutex;
    std::lock_guard<std::mutex> g(mutex);
    kept->push_back(object);
}

ServiceOps DefaultServiceOps()
{
    ServiceOps ops;
    ops.makeDataModel = [](IController** controllerField) { return new DataModel(controllerField); };
    ops.modelInterface = [](DataModel* model) -> IDatamodel* { return model; };
    ops.joinLanguage = [](DataModel* model, CLanguage* language) { model->SetLanguageService(language); };
    ops.deleteDataModel = [](DataModel* model) { delete model; };
    ops.makeLanguage = [](IController* controller) { return new CLanguage(controller); };
    ops.loadLanguage = [](CLanguage* language, const char* name, bool force) {
        language->Load(name, force);
        return 1;
    };
    ops.deleteLanguage = [](CLanguage* language) { delete language; };
    ops.makePrintMessage = [](CLanguage* language) { return new PrintMessage(language); };
    ops.deletePrintMessage = [](PrintMessage* messages) { delete messages; };
    ops.makeController = [](IDatamodel* model) { return new ProccessController(model); };
    ops.deleteController = [](ProccessController* controller) { delete controller; };
    ops.launch = [](const std::string& program, const std::vector<std::string>& argv, std::string& error) {
        return LaunchProcess(program, argv, &error) != -1;
    };
    return ops;
}

const char* GetSettingsFilePath() { return "configs-pelorn\\settings.rini"; }

bool IsPlainVersionText(const std::string& text)
{
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

std::vector<std::string> RelaunchArguments(const std::vector<std::string>& args)
{
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // argv[0] is the program's own name, whatever it says.
        if (i > 0 && VersionKeyOf(ArgumentName(args[i]))) continue;
        kept.push_back(args[i]);
    }
    return kept;
}

ServiceManager::ServiceManager() : ServiceManager(DefaultServiceOps()) {}

ServiceManager::ServiceManager(ServiceOps ops) : ops_(std::move(ops)) {}

ServiceManager::~ServiceManager() { Shutdown(); }

bool ServiceManager::Init(const char16_t* instanceName)
{
    (void)instanceName;
    InitializeSerial();
    CreateServices();
    return true;
}

IDatamodel* ServiceManager::ModelInterface()
{
    return dataModel && ops_.modelInterface ? ops_.modelInterface(dataModel) : nullptr;
}

int ServiceManager::CreateServices()
{
    if (ops_.makeDataModel) dataModel = ops_.makeDataModel(&controller);
    if (ops_.makeController) {
        processController_ = ops_.makeController(ModelInterface());
        controller = processController_;
    }
    if (ops_.makeLanguage) language = ops_.makeLanguage(controller);
    if (dataModel && language && ops_.joinLanguage) ops_.joinLanguage(dataModel, language);
    if (ops_.makePrintMessage) printMessage = ops_.makePrintMessage(language);
    LoadLanguageSetting();
    if (processController_) processController_->Start();
    IDatamodel* model = ModelInterface();
    return model ? model->LoadResources() : 0;
}

int ServiceManager::LoadLanguageSetting()
{
    char buffer[128] = {};
    IIOProxyService* store = GetRemoteLogSystemService(GetSettingsFilePath());
    if (store) store->Read("language", "lan", buffer, sizeof buffer, "Chinese", nullptr);
    else std::strcpy(buffer, "Chinese");
    if (language && ops_.loadLanguage) ops_.loadLanguage(language, buffer, true);
    return StopRemoteLogSystemService(store);
}

void ServiceManager::Shutdown()
{
    // Once only. A later call (the static manager's destructor at exit) finds
    // nothing to do and touches nothing: not the locks a stuck unit of work
    // may hold, nor the log or the unit count, which may be gone by then.
    if (shutDown_) return;
    shutDown_ = true;
    bool threadsEnded = true;
    if (ProccessController* live = processController_) {
        // Closing the main window in the middle of a request must not leave a
        // unit of work running against deleted services: end the link's
        // transactions and the data-process worker, and let the units finish.
        live->BeginShutdown(stepWaitMs_);
        if (!WaitForUnitsOfWork(unitsWaitMs_)) {
            Log("Pelorn", "ServiceManager::Shutdown(units of work still running; services kept)");
            threadsEnded = false;
        } else if (live->DataProcessRunning()) {
            // A worker on a thread of its own that did not stop still hands
            // frames to the viewers and calls into the data model.
            Log("Pelorn", "ServiceManager::Shutdown(data-process worker still running; services kept)");
            threadsEnded = false;
        } else if (live->IsConnected() && live->DisconnectWithin(stepWaitMs_) < 0) {
            Log("Pelorn", "ServiceManager::Shutdown(lock 2 still held; link left to the teardown)");
        }
    }
    if (!threadsEnded) {
        // Freeing what a running thread still uses would be worse than
        // leaving the services to the end of the process.
        KeepAlive(dataModel);
        KeepAlive(processController_);
        KeepAlive(language);
        KeepAlive(printMessage);
    } else {
        if (dataModel) {
            if (ops_.deleteDataModel) ops_.deleteDataModel(dataModel);
            dataModel = nullptr;
        }
        if (printMessage) {
            if (ops_.deletePrintMessage) ops_.deletePrintMessage(printMessage);
            printMessage = nullptr;
        }
        if (language) {
            if (ops_.deleteLanguage) ops_.deleteLanguage(language);
            language = nullptr;
        }
        if (processController_) {
            // The teardown first: a worker that does not end in time keeps
            // using the controller, which then stays to the end of the process.
            processController_->Shutdown();
            if (processController_->HasAbandonedThreads()) {
                Log("Pelorn", "ServiceManager::Shutdown(controller threads still running; controller kept)");
                KeepAlive(processController_);
            } else if (ops_.deleteController) {
                ops_.deleteController(processController_);
            }
            processController_ = nullptr;
        }
        controller = nullptr;
    }
    CloseInstanceHandle();
    if (restart_) {
        restart_ = false;
        Relaunch();
    }
}

bool ServiceManager::RequestRestart()
{
    if (!host_ || !host_->HasWindow()) {
        // No main window to close: end at once, as the restart cannot go
        // through an orderly close.
        std::_Exit(-1);
    }
    restart_ = true;
    host_->PostClose();
    return true;
}

bool ServiceManager::Relaunch()
{
    std::vector<std::string> args = RelaunchArguments(SavedCommandLine());
    std::string program = RunningExecutablePath().string();
    if (args.empty()) args.push_back(program);
    std::string error;
    if (!ops_.launch || !ops_.launch(program, args, error)) {
        Log("Pelorn", {"ServiceManager::Relaunch(failed: ", LogPath(program), ": ", LogNative(error), ")"});
    }
    return true;
}

bool ServiceManager::RecordResourceVersions(const char16_t* const* argv, int argc, const char* section)
{
    if (!argv || argc <= 1) return false;
    IIOProxyService* store = GetRemoteLogSystemService(GetSettingsFilePath());
    if (!store) return false;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        int size = Wide2MulBytes(argv[i], -1, nullptr, 0);
        if (size < 0) continue;
        std::string text(static_cast<std::size_t>(size) + 1, '\0');
        Wide2MulBytes(argv[i], -1, text.data(), size + 1);
        text.resize(std::strlen(text.c_str()));

        TextTokenizer tokens(text.data(), static_cast<unsigned>(text.size()), "=");
        if (!tokens.HasMoreTokens()) continue;
        const std::string name = tokens.NextToken();
        const char* key = VersionKeyOf(name);
        if (!key) continue;
        // The text between the first and the second '=', or empty.
        const std::string value = tokens.NextToken();
        if (!IsPlainVersionText(value)) {
            // A version becomes part of a file name later: refuse anything
            // that could leave its folder.
            std::string line = "ServiceManager::RecordResourceVersions(version ignored: " + name + ")";
            Log("Pelorn", line.c_str());
            continue;
        }
        store->Write(section, key, value.c_str(), kVersionSectionPath);
    }
    StopRemoteLogSystemService(store);
    return true;
}

void ServiceManager::CloseInstanceHandle()
{
    if (instanceHandle_ >= 0) {
        ::close(instanceHandle_);
        instanceHandle_ = -1;
    }
}

int ServiceManager::RunMainWindow() { return host_ ? host_->RunModal() : 0; }
