/*
 * Loads a VST3 bundle's shared library for this build's architecture and copies what its plug-in
 * factory reports into a Vst3FactoryInfo. read() finds the module with moduleFile() and
 * builtArchitecture(), then opens it through LoadedModule, which calls ModuleEntry on load and
 * ModuleExit before closing. It then gets the factory from GetPluginFactory and reads the
 * factory's info and each class with readClassInfo. The factory is held only while the module
 * object lives, and both are released when read() returns.
 */
#include "Vst3Factory.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <dlfcn.h>
#include <sys/utsname.h>

namespace
{
juce::String hexClassId (const Steinberg::TUID cid)
{
    // The 16-byte class id becomes hex with no separators and is upper-cased, giving 32 digits.
    return juce::String::toHexString (cid, 16, 0).toUpperCase();
}

template <size_t N>
juce::String fromUtf16 (const Steinberg::char16 (&text)[N])
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

template <size_t N>
juce::String fromAscii (const Steinberg::char8 (&text)[N])
{
    // strnlen stops at the array's end, so a field that fills its array without a terminating zero
    // is read only up to N bytes.
    return juce::String::fromUTF8 (text, (int) strnlen (text, N));
}

/** Keeps the module loaded and entered for as long as the factory is in use. */
class LoadedModule
{
public:
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than later.
    // RTLD_LOCAL keeps the module's symbols out of lookups by libraries loaded afterwards.
    explicit LoadedModule (const juce::File& file)
        : handle (dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;

        using Entry = bool (*) (void*);

        // A module with no ModuleEntry, or whose ModuleEntry returns false, is left not entered,
        // which read() reports as a failed load.
        if (auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry")))
            entered = entry (handle);
    }

    ~LoadedModule()
    {
        if (handle == nullptr)
            return;

        using Exit = bool (*)();

        // ModuleExit is called only to balance a successful ModuleEntry, and before dlclose unmaps
        // the module.
        if (entered)
            if (auto exit = reinterpret_cast<Exit> (dlsym (handle, "ModuleExit")))
                exit();

        dlclose (handle);
    }

    bool isEntered() const noexcept { return entered; }
    void* symbol (const char* name) const { return handle != nullptr ? dlsym (handle, name) : nullptr; }

private:
    void* handle = nullptr;
    bool entered = false;

    JUCE_DECLARE_NON_COPYABLE (LoadedModule)
};

/** A class's entry in the factory, with its Unicode names where the factory has them. */
Vst3FactoryInfo::ClassInfo readClassInfo (Steinberg::IPluginFactory& factory, Steinberg::IPluginFactory3* factory3, Steinberg::int32 index)
{
    using namespace Steinberg;

    Vst3FactoryInfo::ClassInfo classInfo;
    PClassInfo basic;

    // When a query fails its fields keep their defaults, so a class can come back with only part
    // of its information.
    if (factory.getClassInfo (index, &basic) == kResultOk)
    {
        classInfo.classId = hexClassId (basic.cid);
        classInfo.category = fromAscii (basic.category);
        classInfo.name = fromAscii (basic.name);
        classInfo.cardinality = (int) basic.cardinality;
    }

    PClassInfoW unicode;

    // When IPluginFactory3 is available, its Unicode name replaces the ASCII one.
    if (factory3 != nullptr && factory3->getClassInfoUnicode (index, &unicode) == kResultOk)
    {
        classInfo.name = fromUtf16 (unicode.name);
        classInfo.subCategories = fromAscii (unicode.subCategories);
        classInfo.vendor = fromUtf16 (unicode.vendor);
        classInfo.version = fromUtf16 (unicode.version);
        classInfo.sdkVersion = fromUtf16 (unicode.sdkVersion);
        classInfo.classFlags = unicode.classFlags;
    }

    return classInfo;
}
}

juce::String Vst3FactoryInfo::builtArchitecture()
{
    // The processor the tool was compiled for, not the machine's: a 32-bit tool on a
    // 64-bit system can only load a 32-bit module.
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i386";
#elif defined(__arm__)
    return "armv7l";
#else
    // Other processors fall back to the name uname reports for the running machine, or to an empty
    // string if uname fails.
    struct utsname machine = {};
    return ::uname (&machine) == 0 ? juce::String (machine.machine) : juce::String();
#endif
}

juce::File Vst3FactoryInfo::moduleFile (const juce::File& bundle, const juce::String& architecture)
{
    // Example: bundle /x/Foo.vst3 with x86_64 gives /x/Foo.vst3/Contents/x86_64-linux/Foo.so.
    return bundle.getChildFile ("Contents")
        .getChildFile (architecture + "-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::Result Vst3FactoryInfo::read (const juce::File& bundle, Vst3FactoryInfo& info)
{
    using namespace Steinberg;

    // info is reset first, so a failure leaves it empty rather than holding an earlier read.
    info = {};
    const auto file = moduleFile (bundle, builtArchitecture());

    if (! file.existsAsFile())
        return juce::Result::fail ("no module in " + bundle.getFullPathName());

    // module is declared before factory, so factory is destroyed first and its reference is
    // released before ModuleExit and dlclose run.
    LoadedModule module (file);

    if (! module.isEntered())
        return juce::Result::fail ("the module did not load: " + file.getFullPathName());

    using GetFactory = IPluginFactory* (*) ();
    // A module with no GetPluginFactory yields a null factory and the failure below.
    const auto getFactory = reinterpret_cast<GetFactory> (module.symbol ("GetPluginFactory"));
    // GetPluginFactory hands over a reference of its own.
    const IPtr<IPluginFactory> factory (getFactory != nullptr ? getFactory() : nullptr, false);

    if (factory == nullptr)
        return juce::Result::fail ("the module has no plug-in factory");

    PFactoryInfo factoryInfo;

    if (factory->getFactoryInfo (&factoryInfo) == kResultOk)
    {
        info.vendor = fromAscii (factoryInfo.vendor);
        info.url = fromAscii (factoryInfo.url);
        info.email = fromAscii (factoryInfo.email);
        info.flags = (int) factoryInfo.flags;
    }

    // The query gives null when the factory lacks IPluginFactory3, and readClassInfo then keeps
    // the basic names.
    const FUnknownPtr<IPluginFactory3> factory3 (factory);

    // Classes are read in the factory's index order, one entry per index.
    for (int32 i = 0; i < factory->countClasses(); ++i)
        info.classes.push_back (readClassInfo (*factory, factory3.get(), i));

    return juce::Result::ok();
}
