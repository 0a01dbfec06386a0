#include "CommandLineParser.h"
#include "MeasurementTool.h"
#include "PluginLocator.h"
#include "Quoted.h"
#include "RenderTool.h"
#include "SessionTool.h"

#include <csignal>
#include <iostream>
#include <sys/resource.h>

namespace
{
std::atomic<int> stopSignal { 0 };

// A signal ends the file being written cleanly between two blocks, so no hidden
// temporary file is left behind.
void requestStop (int signal)
{
    stopSignal = signal;
}

void catchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset (&action.sa_mask);

    for (const auto signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE })
        sigaction (signal, &action, nullptr);
}

// A session's stems stay open until all take their names; the usual soft limit on open
// files is far below what the system allows.
void allowAllOpenFiles()
{
    struct rlimit limit = {};

    if (::getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max)
    {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit (RLIMIT_NOFILE, &limit);
    }
}

int finish (const Outcome& outcome)
{
    if (outcome.failed())
        std::cerr << "morvane-render: " << withControlCharactersEscaped (outcome.message) << std::endl;

    return outcome.status;
}
}

int main (int argc, char* argv[])
{
    juce::String error;
    const auto arguments = CommandLineParser::readArguments (argc, argv, error);

    if (! arguments)
        return finish (Outcome::usage (error));

    const auto options = CommandLineParser::parse (*arguments, error);

    if (! options)
        return finish (Outcome::usage (error));

    if (options->showHelp)
    {
        std::cout << CommandLineParser::getHelpText();
        return finish (Outcome::done());
    }

    // The plug-in's version comes from the bundle found, once it is loaded.
    if (options->showVersion)
        std::cout << "morvane-render " << MORVANE_VERSION << std::endl;

    catchStopSignals();
    allowAllOpenFiles();

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const PluginLocator locator (juce::File::getSpecialLocation (juce::File::currentExecutableFile),
                                 juce::File (MORVANE_BUILT_BUNDLE),
                                 PluginLocator::standardInstallFolders());
    juce::File bundle;

    if (const auto located = locator.locate (options->pluginPath, bundle); located.failed())
        return finish (Outcome::failure (located.getErrorMessage()));

    if (options->isSession())
        return finish (SessionTool (*options, bundle, stopSignal).run());

    if (options->isMeasurement())
        return finish (MeasurementTool (*options, bundle, stopSignal).run());

    return finish (RenderTool (*options, bundle, stopSignal).run());
}
