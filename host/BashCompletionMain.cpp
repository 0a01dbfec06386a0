#include "BashCompletion.h"
#include "UserPath.h"

#include <iostream>

// Writes the completion script to the file named, for the package.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: morvane-bash-completion OUTPUT" << std::endl;
        return 2;
    }

    const juce::File output (resolveUserPath (argv[1]));

    if (! output.replaceWithText (BashCompletion::script(), false, false, "\n"))
    {
        std::cerr << "morvane-bash-completion: cannot write " << output.getFullPathName() << std::endl;
        return 1;
    }

    return 0;
}
