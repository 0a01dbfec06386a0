#include "CommandLineParser.h"
#include "RenderTool.h"

#include <csignal>
#include <iostream>

namespace
{
std::atomic<bool> stopRequested { false };

// Ctrl-C ends the file being written cleanly, so no hidden temporary file is left behind.
void requestStop (int)
{
    stopRequested = true;
}

int fail (const juce::String& reason, int exitCode)
{
    std::cerr << "morvane-render: " << reason << std::endl;
    return exitCode;
}
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = CommandLineParser::parse (arguments, error);

    if (! options)
        return fail (error, 2);

    if (options->showHelp)
    {
        std::cout << CommandLineParser::getHelpText();
        return 0;
    }

    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const PluginLocator locator (juce::File (MORVANE_BUILT_BUNDLE), PluginLocator::standardInstallFolders());
    RenderTool tool (*options, locator, stopRequested);

    if (const auto result = tool.run(); result.failed())
        return fail (result.getErrorMessage(), 1);

    return 0;
}
