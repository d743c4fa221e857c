#pragma once
// The service manager: creates the program's four services in a fixed order
// (data model, controller, language service, message-window service), deletes
// them in another fixed order when the main window has closed, and starts the
// program again when a restart was asked for. It also records resource-package
// versions given on the command line into the settings file.
//
// It runs on the UI thread and includes no window code: the program registers
// an IMainWindowHost through which the manager reaches the main window.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DataModel;
class ProccessController;
class CLanguage;
class PrintMessage;
class IDatamodel;
class IController;

// The main window as the service manager sees it.
class IMainWindowHost {
public:
    virtual ~IMainWindowHost() = default;
    // True while the main window exists on screen.
    virtual bool HasWindow() = 0;
    // Posts a close to the main window; it closes through its normal path.
    virtual void PostClose() = 0;
    // Runs the main window modally; answers its end code.
    virtual int RunModal() = 0;
};

// How each service is built, reached and destroyed. The defaults
// (DefaultServiceOps) build the real services; a service whose entries are
// empty is not built. Tests replace entries to watch the order.
struct ServiceOps {
    // Data model; it is given the address of the controller field, so that it
    // always reads the current controller.
    std::function<DataModel*(IController** controllerField)> makeDataModel;
    std::function<IDatamodel*(DataModel*)> modelInterface;
    // Tells the data model the language service (once both exist).
    std::function<void(DataModel*, CLanguage*)> joinLanguage;
    std::function<void(DataModel*)> deleteDataModel;
    // Controller, given the data model's interface (null without a data model).
    std::function<ProccessController*(IDatamodel*)> makeController;
    std::function<void(ProccessController*)> deleteController;
    // Language service, given the controller (null without one).
    std::function<CLanguage*(IController*)> makeLanguage;
    std::function<int(CLanguage*, const char* language, bool force)> loadLanguage;
    std::function<void(CLanguage*)> deleteLanguage;
    // Message-window service, given the language service.
    std::function<PrintMessage*(CLanguage*)> makePrintMessage;
    std::function<void(PrintMessage*)> deletePrintMessage;
    // Starts `program` with `argv` as a new process; false when it failed
    // (then `error` says why).
    std::function<bool(const std::string& program, const std::vector<std::string>& argv, std::string& error)> launch;
};

ServiceOps DefaultServiceOps();

class ServiceManager {
public:
    // How long Shutdown waits for running units of work, and at most for each
    // of its other steps (lock 2, each worker of the controller).
    static constexpr std::uint32_t kUnitsOfWorkWaitMs = 20000;
    static constexpr std::uint32_t kShutdownStepWaitMs = 5000;

    ServiceManager();
    explicit ServiceManager(ServiceOps ops);
    // Shutdown() (which then finds nothing to do after an orderly close).
    virtual ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // The serial library's initialisation, then CreateServices(). Always true;
    // the name is not used.
    virtual bool Init(const char16_t* instanceName);
    // Builds the services in order and loads the language and the resource
    // package; answers what loading the resources answered (0 without a data
    // model).
    virtual int CreateServices();
    // Ends the services' work and deletes them; relaunches when a restart was
    // requested. Every wait is bounded; a service that a still-running thread
    // (a unit of work, the data-process worker) uses is kept to the end of the
    // process instead. Runs once: later calls do nothing.
    virtual void Shutdown();
    // Loads the language the settings file names (default "Chinese") into the
    // language service; answers what closing the settings store answered.
    virtual int LoadLanguageSetting();

    // With a main window: posts it a close and remembers to relaunch in
    // Shutdown. Without one the process ends at once (exit status 255). True.
    bool RequestRestart();
    // Starts the program again with the saved command line, without "/lz" and
    // "/le" arguments. A failure is logged. True.
    bool Relaunch();
    // Writes the versions given as "/lz=version" (Chinese package) and
    // "/le=version" (English package) into the settings file under the section
    // path "Resourse-Version" and `section`. Only an empty version or one made
    // of letters, digits, '.', '-' and '_' is written; others are logged and
    // ignored. False when there are no arguments beyond the program name or
    // the settings store cannot be had.
    bool RecordResourceVersions(const char16_t* const* argv, int argc, const char* section);
    void CloseInstanceHandle();

    void SetMainWindowHost(IMainWindowHost* host) { host_ = host; }
    IMainWindowHost* MainWindowHost() const { return host_; }
    // Runs the main window through the registered host (0 without one).
    int RunMainWindow();
    bool IsRestartRequested() const { return restart_; }
    bool IsShutDown() const { return shutDown_; }

    // The services. The windows read the controller and the language service
    // here directly; the data model reads the controller through the address
    // of this field.
    DataModel* dataModel = nullptr;
    IController* controller = nullptr;  // the ProccessController
    CLanguage* language = nullptr;
    PrintMessage* printMessage = nullptr;

    // The controller as the service manager drives it (null when controller is).
    ProccessController* Controller() const { return processController_; }

private:
    // The tests' reach into the bounds of Shutdown's waits.
    friend struct ServiceManagerSeam;

    IDatamodel* ModelInterface();

    ProccessController* processController_ = nullptr;

    ServiceOps ops_;
    int instanceHandle_ = -1;  // a process handle; nothing sets it
    bool restart_ = false;
    bool shutDown_ = false;
    std::uint32_t unitsWaitMs_ = kUnitsOfWorkWaitMs;
    std::uint32_t stepWaitMs_ = kShutdownStepWaitMs;
    IMainWindowHost* host_ = nullptr;
};

// The program's service manager (a static object, see StaticObjects.cpp).
ServiceManager& TheServiceManager();

// Keeps an object that a thread still uses from ever being freed: it stays
// reachable to the end of the process. Null is ignored.
void KeepAlive(const void* object);

// The settings file, relative to the program folder. The '\' is the stored
// form; every path the program opens has it turned into '/'.
const char* GetSettingsFilePath();

// The arguments a relaunch passes on: all of `args` but those whose text
// before the first '=' is exactly "/lz" or "/le".
std::vector<std::string> RelaunchArguments(const std::vector<std::string>& args);

// True for an empty text and for one made only of ASCII letters, digits, '.',
// '-' and '_'.
bool IsPlainVersionText(const std::string& text);
