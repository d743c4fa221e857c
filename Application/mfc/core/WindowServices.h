#pragma once
// The services every window takes when it is built: the controller, the
// language texts and the message-window service. The program fills this in
// after its services exist and before the first window is built; tests fill
// it with fakes.
#include <string>

#include <QString>

class CLanguage;
class IController;
class IDatamodel;
class PrintMessage;
class ServiceManager;

// The language service as the windows use it: a key to the current
// language's text, and the current language's name.
class IWindowLanguage {
public:
    virtual ~IWindowLanguage() = default;
    // True with the text when the key is in the current language file; false
    // (out empty) otherwise.
    virtual bool Translate(const char* key, QString& out) = 0;
    // The current language's name ("Chinese", "English", ...), empty before
    // any language is loaded.
    virtual std::string CurrentName() = 0;
    // Opens the named language (8-bit name) and makes it current; without
    // force the language already open is not reloaded. A change is announced
    // with event 3. Services without languages to load ignore it.
    virtual void Load(const char* name, bool force)
    {
        (void)name;
        (void)force;
    }
};

struct WindowServices {
    IController* controller = nullptr;
    IWindowLanguage* language = nullptr;
    PrintMessage* messages = nullptr;
    // The data model, for decoding replies that reach a window as events and
    // for checking and naming resource packages.
    IDatamodel* model = nullptr;
};

WindowServices& GetWindowServices();

// The language service behind IWindowLanguage.
class LanguageServiceTexts : public IWindowLanguage {
public:
    explicit LanguageServiceTexts(CLanguage* language) : language_(language) {}
    bool Translate(const char* key, QString& out) override;
    std::string CurrentName() override;
    void Load(const char* name, bool force) override;

private:
    CLanguage* language_;
};

// Points the windows at the services of a service manager (the program calls
// it once its services exist, before the main window is built).
void UseServiceManagerServices(ServiceManager& manager);

// The text of a key, or empty when it does not translate or there is no
// language service; ok tells which. A key with values (KeyWithArguments)
// gives its text with the values filled in.
QString TranslateKey(IWindowLanguage* language, const char* key, bool* ok = nullptr);
