/*
 * Checks the built module as a Linux VST3 host sees it. It loads the shared object with dlopen,
 * calls its entry function and factory getter, and compares the factory's vendor data and the
 * three class descriptions with fixed values. Each test makes its own Module, whose destructor
 * releases the factory and calls the exit function.
 */
#include "tests/host/TembraHost.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
    using namespace Steinberg;

    // Reads four of the class id's 16 bytes as a big-endian word, with index 0 to 3; the bytes 12
    // 34 56 78 give 0x12345678.
    uint32_t word (const TUID cid, int index)
    {
        const auto* b = reinterpret_cast<const unsigned char*> (cid) + index * 4;
        return (uint32_t) b[0] << 24 | (uint32_t) b[1] << 16 | (uint32_t) b[2] << 8 | (uint32_t) b[3];
    }

    // Packs four characters with the first in the high byte, so "ABCD" gives 0x41424344, the same
    // order in which word reads the id.
    constexpr uint32_t fourCC (const char (&code)[5])
    {
        return (uint32_t) code[0] << 24 | (uint32_t) code[1] << 16 | (uint32_t) code[2] << 8 | (uint32_t) code[3];
    }

    /** Opens the module the way a Linux VST3 host does: dlopen, ModuleEntry, GetPluginFactory. */
    struct Module
    {
        Module()
        {
            const auto so = TembraHost::bundle().getChildFile ("Contents/x86_64-linux/Tembra.so");
            // RTLD_LOCAL keeps the module's symbols out of the process's global lookup. On failure
            // the members stay empty and the test reports dlerror.
            handle = dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return;

            using EntryFn = bool (*) (void*);
            // entered stays false when ModuleEntry is missing or returns false.
            if (auto entry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry")))
                entered = entry (handle);

            using FactoryFn = IPluginFactory* (*)();
            if (auto get = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory")))
                factory = get();
        }

        ~Module()
        {
            // The factory reference is dropped before ModuleExit runs.
            if (factory != nullptr)
                factory->release();

            using ExitFn = bool (*)();
            if (handle != nullptr)
                if (auto exit = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit")))
                    exit();

            // The module stays loaded: JUCE keeps its own copy open for the rest of the process.
        }

        void* handle = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;
    };
}

TEST (Vst3Module, ExportsTheLinuxEntryPoints)
{
    Module module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    EXPECT_TRUE (module.entered);
    EXPECT_NE (module.factory, nullptr);
    EXPECT_EQ (dlsym (module.handle, "InitDll"), nullptr);  // Windows only
}

TEST (Vst3Module, FactoryDescribesThreeClassesWithTheirIds)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo factoryInfo;
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Vantor");
    EXPECT_STREQ (factoryInfo.url, "");
    EXPECT_STREQ (factoryInfo.email, "");
    EXPECT_EQ (factoryInfo.flags, PFactoryInfo::kUnicode);

    IPluginFactory2* factory2 = nullptr;
    // queryInterface adds a reference, which the release at the end gives back.
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);

    struct Expected { const char* category; const char* subCategories; uint32_t second; };
    const Expected expected[] { { "Audio Module Class", "Fx", 0x9182FAEB },
                                { "Component Controller Class", "Fx", 0x1234ABCD },
                                { "Plugin Compatibility Class", "", 0xC0DEF00D } };

    ASSERT_EQ (factory2->countClasses(), 3);

    // All three classes share the first, third and fourth id words and differ only in the second.
    // getClassInfo2 is read in index order, so the order of expected matters.
    for (int i = 0; i < 3; ++i)
    {
        PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        SCOPED_TRACE (info.category);

        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.subCategories, expected[i].subCategories);
        EXPECT_STREQ (info.name, "Tembra");
        EXPECT_STREQ (info.vendor, "Vantor");
        EXPECT_STREQ (info.version, "0.9.0");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.12");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);

        EXPECT_EQ (word (info.cid, 0), 0xABCDEF01u);
        EXPECT_EQ (word (info.cid, 1), expected[i].second);
        EXPECT_EQ (word (info.cid, 2), fourCC ("Qzrt"));
        EXPECT_EQ (word (info.cid, 3), fourCC ("Qzwn"));
    }

    factory2->release();
}
