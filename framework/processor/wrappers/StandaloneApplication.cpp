// The Standalone application's own class; compiled into the Standalone binary only
// (CMakeLists.txt tells JUCE's Standalone client that the plug-in brings it).
//
// It is JUCE's own Standalone application (juce_StandaloneFilterApp.cpp) with one step
// added where it starts: its settings file (audio device, last state, window position)
// goes through the guard of juce::PropertiesFile (tesk::admitStandaloneSettingsFile)
// before the application opens it, so that JUCE's trusting reader sees only its own
// writing of what the reader of outside XML read. The check runs in the application's
// constructor, inside main, where JUCE's static objects (the name of XML text elements
// among them) exist; the file is opened with the same options it was checked by.

#include "framework/processor/StandaloneSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class StandaloneApplication : public juce::JUCEApplication
{
public:
    StandaloneApplication()
        : settingsFile (tesk::admitStandaloneSettingsFile().file)
    {
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    juce::StandaloneFilterWindow* createWindow()
    {
       #ifdef JucePlugin_PreferredChannelConfigurations
        juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };
       #endif

        return new juce::StandaloneFilterWindow (getApplicationName(),
                                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                 settings.get(), false, {}, nullptr
                                                #ifdef JucePlugin_PreferredChannelConfigurations
                                                 , juce::Array<juce::StandalonePluginHolder::PluginInOuts> (channels, juce::numElementsInArray (channels))
                                                #else
                                                 , {}
                                                #endif
                                                 );
    }

    void initialise (const juce::String&) override
    {
        // The file as admitted: no file at all when it could be neither rewritten nor
        // set aside (the settings then live in memory).
        settings = std::make_unique<juce::PropertiesFile> (settingsFile, tesk::getStandaloneSettingsOptions());
        mainWindow.reset (createWindow());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        if (settings != nullptr)
            settings->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::File settingsFile;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApplication(); }
