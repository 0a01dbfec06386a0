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

Outcome runTool (const FileRenderOptions& options, const juce::File& bundle)
{
    return RenderTool (options, bundle, stopSignal).run();
}

Outcome runTool (const SessionOptions& options, const juce::File& bundle)
{
    return SessionTool (options, bundle, stopSignal).run();
}

Outcome runTool (const MeasurementOptions& options, const juce::File& bundle)
{
    return MeasurementTool (options, bundle, stopSignal).run();
}

Outcome run (const HelpRequest&)
{
    std::cout << CommandLineParser::getHelpText();
    return Outcome::done();
}

/** Finds the plug-in and runs the tool for this kind of run. */
template <typename Options>
Outcome run (const Options& options)
{
    // The plug-in's version comes from the bundle found, once it is loaded.
    if (options.shared.showVersion)
        std::cout << "morvane-render " << MORVANE_VERSION << std::endl;

    catchStopSignals();
    allowAllOpenFiles();

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const PluginLocator locator (PluginLocator::runningTool(),
                                 juce::File (MORVANE_BUILT_BUNDLE),
                                 PluginLocator::standardInstallFolders());
    juce::File bundle;

    if (const auto located = locator.locate (options.shared.pluginPath, bundle); located.failed())
        return Outcome::failure (located.getErrorMessage());

    return runTool (options, bundle);
}
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    if (const auto result = CommandLineParser::readArguments (argc, argv, arguments); result.failed())
        return finish (Outcome::usage (result.getErrorMessage()));

    RunOptions options;

    if (const auto result = CommandLineParser::parse (arguments, options); result.failed())
        return finish (Outcome::usage (result.getErrorMessage()));

    return finish (std::visit ([] (const auto& chosen) { return run (chosen); }, options));
}
