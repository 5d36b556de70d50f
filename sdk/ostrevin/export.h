// Export and import markers of the Ostrevin plugin SDK.
//
// Two libraries meet at the plugin boundary:
//  - pluginsdk (pluginsdk.dll / libpluginsdk.so), the host's library that
//    implements the wrapper classes. Its classes are marked OSTREVIN_SDK_API:
//    exported when the library itself is built (OSTREVIN_BUILDING_SDK),
//    imported everywhere else.
//  - a plugin module, which exports its `exports` record, `getPlugin`,
//    `deleteMe` and the base class Ostrevin::Plugin::OstrevinPlugin. Those are
//    marked OSTREVIN_PLUGIN_API: exported when a plugin module is built
//    (OSTREVIN_BUILDING_PLUGIN), and plain declarations in the host, which
//    reaches them only through the loaded module.
//
// Plain preprocessor and standard attributes only, so that MSVC, MinGW, GCC
// and Clang all take these headers.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#  define OSTREVIN_DLL_EXPORT __declspec(dllexport)
#  define OSTREVIN_DLL_IMPORT __declspec(dllimport)
#else
#  define OSTREVIN_DLL_EXPORT __attribute__((visibility("default")))
#  define OSTREVIN_DLL_IMPORT __attribute__((visibility("default")))
#endif

#if defined(OSTREVIN_BUILDING_SDK)
#  define OSTREVIN_SDK_API OSTREVIN_DLL_EXPORT
#else
#  define OSTREVIN_SDK_API OSTREVIN_DLL_IMPORT
#endif

#if defined(OSTREVIN_BUILDING_PLUGIN)
#  define OSTREVIN_PLUGIN_API OSTREVIN_DLL_EXPORT
#else
#  define OSTREVIN_PLUGIN_API
#endif

#ifdef __cplusplus
#  define OSTREVIN_EXTERN_C extern "C"
#else
#  define OSTREVIN_EXTERN_C
#endif
