using System;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;

[assembly: System.Runtime.CompilerServices.InternalsVisibleTo("Vorlex.Tests")]

namespace Vorlex;

/// <summary>Finds the native library for the platform the process runs on.</summary>
/// <remarks>
/// The package carries <c>libvorlex.so.1</c> (linux-x64, the name the library is linked against) and
/// <c>vorlex.dll</c> for win-x64 and win-x86. The loader's own search for "vorlex" tries
/// <c>libvorlex.so</c> but never the versioned name, so it is tried first: beside this assembly,
/// then as the system's loader finds it. On Windows the bitness of the process picks the DLL.
/// </remarks>
internal static class Loader
{
    internal static bool IsWindows { get; } = RuntimeInformation.IsOSPlatform(OSPlatform.Windows);

    private static readonly object Gate = new object();
    private static bool _installed;

    /// <summary>Installs the resolver once; every entry point into the wrapper calls it first.</summary>
    internal static void Ensure()
    {
        if (_installed)
        {
            return;
        }
        lock (Gate)
        {
            if (_installed)
            {
                return;
            }
            Install();
            _installed = true;
        }
    }

    private static string WindowsArchitecture => IntPtr.Size == 8 ? "win-x64" : "win-x86";

    private static string AssemblyDirectory =>
        Path.GetDirectoryName(typeof(Loader).Assembly.Location) is { Length: > 0 } dir ? dir : AppContext.BaseDirectory;

#if NET7_0_OR_GREATER
    private static void Install() =>
        NativeLibrary.SetDllImportResolver(typeof(Loader).Assembly, Resolve);

    private static IntPtr Resolve(string name, Assembly assembly, DllImportSearchPath? path)
    {
        if (name != Native.Library)
        {
            return IntPtr.Zero;
        }
        foreach (string candidate in Candidates())
        {
            if (NativeLibrary.TryLoad(candidate, out IntPtr handle))
            {
                return handle;
            }
        }
        foreach (string file in FileNames())
        {
            if (NativeLibrary.TryLoad(file, assembly, path, out IntPtr handle))
            {
                return handle;
            }
        }
        return IntPtr.Zero; // the runtime's own search follows, and names what it tried
    }

    private static string[] FileNames() => IsWindows ? new[] { "vorlex.dll" } : new[] { "libvorlex.so.1", "libvorlex.so" };
#else
    [DllImport("kernel32", SetLastError = true, CharSet = CharSet.Unicode)]
    private static extern IntPtr LoadLibraryW(string path);

    // This assembly also runs on .NET (Core) before 8 (net6.0, net7.0 take it): there the runtime's
    // resolver is reached by reflection, since .NET Standard does not name it. On .NET Framework,
    // which has none, loading the DLL of the process's bitness first makes the imports of "vorlex"
    // bind to it.
    private static void Install()
    {
        if (InstallRuntimeResolver() || !IsWindows)
        {
            return;
        }
        foreach (string candidate in Candidates())
        {
            if (File.Exists(candidate) && LoadLibraryW(candidate) != IntPtr.Zero)
            {
                return;
            }
        }
    }

    private static Func<string, Assembly, DllImportSearchPath?, IntPtr>? _tryLoad;

    private static bool InstallRuntimeResolver()
    {
        Type? nativeLibrary = typeof(object).Assembly.GetType("System.Runtime.InteropServices.NativeLibrary");
        Type? resolverType = typeof(object).Assembly.GetType("System.Runtime.InteropServices.DllImportResolver");
        MethodInfo? set = nativeLibrary?.GetMethod("SetDllImportResolver");
        MethodInfo? tryLoad = nativeLibrary?.GetMethod("TryLoad",
            new[] { typeof(string), typeof(Assembly), typeof(DllImportSearchPath?), typeof(IntPtr).MakeByRefType() });
        if (set is null || resolverType is null || tryLoad is null)
        {
            return false;
        }
        _tryLoad = (name, assembly, path) =>
        {
            object?[] arguments = { name, assembly, path, IntPtr.Zero };
            return (bool)tryLoad.Invoke(null, arguments)! ? (IntPtr)arguments[3]! : IntPtr.Zero;
        };
        Delegate resolver = Delegate.CreateDelegate(resolverType, typeof(Loader).GetMethod(nameof(ResolveByReflection),
            BindingFlags.NonPublic | BindingFlags.Static)!);
        set.Invoke(null, new object[] { typeof(Loader).Assembly, resolver });
        return true;
    }

    private static IntPtr ResolveByReflection(string name, Assembly assembly, DllImportSearchPath? path)
    {
        if (name != Native.Library || _tryLoad is null)
        {
            return IntPtr.Zero;
        }
        foreach (string candidate in Candidates())
        {
            if (File.Exists(candidate) && _tryLoad(candidate, assembly, null) is var handle && handle != IntPtr.Zero)
            {
                return handle;
            }
        }
        foreach (string file in IsWindows ? new[] { "vorlex.dll" } : new[] { "libvorlex.so.1", "libvorlex.so" })
        {
            IntPtr handle = _tryLoad(file, assembly, path);
            if (handle != IntPtr.Zero)
            {
                return handle;
            }
        }
        return IntPtr.Zero;
    }
#endif

    private static string[] Candidates()
    {
        string dir = AssemblyDirectory;
        if (IsWindows)
        {
            string arch = WindowsArchitecture;
            return new[]
            {
                Path.Combine(dir, "runtimes", arch, "native", "vorlex.dll"),
                Path.Combine(dir, arch, "vorlex.dll"),
                Path.Combine(dir, "vorlex.dll"),
            };
        }
        return new[]
        {
            Path.Combine(dir, "libvorlex.so.1"),
            Path.Combine(dir, "runtimes", "linux-x64", "native", "libvorlex.so.1"),
        };
    }
}
