// GetReaderInformation over TCP: Reader.Info() against the same export called through a bare function
// pointer (no checks, no wrapper), in alternating rounds on one connection so that drift in the
// emulator or the machine falls on both alike. Prints the median ratio of the rounds and the bytes
// Reader.Info() allocates per call.
using System;
using System.Diagnostics;
using System.Linq;
using System.Runtime.InteropServices;
using Vorlex;

unsafe
{
    if (args.Length < 1 || !int.TryParse(args[0], out int port))
    {
        Console.Error.WriteLine("usage: Vorlex.Bench <emulator's TCP port> [rounds] [calls per round]");
        return 2;
    }
    int rounds = args.Length > 1 ? int.Parse(args[1]) : 21;
    int calls = args.Length > 2 ? int.Parse(args[2]) : 500;
    using Reader reader = Reader.OpenTcp("127.0.0.1", port);
    reader.Info(); // loads the library: its handle is the one the wrapper binds to
    IntPtr library = NativeLibrary.Load(Environment.GetEnvironmentVariable("VORLEX_LIBRARY") ?? "libvorlex.so.1",
        typeof(Reader).Assembly, null);
    var bare = (delegate* unmanaged<byte*, byte*, byte*, byte*, byte*, int, int>)NativeLibrary.GetExport(library, "GetReaderInformation");
    byte* fields = stackalloc byte[7]; // address, two words, type, scan time
    fields[0] = reader.Address;

    double Wrapped()
    {
        long start = Stopwatch.GetTimestamp();
        for (int i = 0; i < calls; i++)
        {
            reader.Info();
        }
        return Stopwatch.GetTimestamp() - start;
    }
    double Bare()
    {
        long start = Stopwatch.GetTimestamp();
        for (int i = 0; i < calls; i++)
        {
            if (bare(fields, fields + 1, fields + 3, fields + 4, fields + 6, port) != 0)
            {
                throw new InvalidOperationException("GetReaderInformation failed");
            }
        }
        return Stopwatch.GetTimestamp() - start;
    }

    Wrapped(); // warm both paths up (tiered compilation)
    Bare();
    var ratios = new double[rounds];
    double wrappedTicks = 0, bareTicks = 0;
    for (int r = 0; r < rounds; r++)
    {
        double a, b;
        if (r % 2 == 0) { a = Wrapped(); b = Bare(); } else { b = Bare(); a = Wrapped(); }
        ratios[r] = a / b;
        wrappedTicks += a;
        bareTicks += b;
    }
    long before = GC.GetAllocatedBytesForCurrentThread();
    for (int i = 0; i < calls; i++)
    {
        reader.Info();
    }
    double allocated = (GC.GetAllocatedBytesForCurrentThread() - before) / (double)calls;
    double perCall(double ticks) => ticks / Stopwatch.Frequency / (rounds * calls) * 1e6;
    double median = ratios.OrderBy(x => x).ElementAt(rounds / 2);
    Console.WriteLine($"Reader.Info() {perCall(wrappedTicks):F2} us/call, bare export {perCall(bareTicks):F2} us/call over TCP");
    Console.WriteLine($"ratio Reader.Info() / C export: median {median:F3} x over {rounds} rounds of {calls} (goal <= 1.10 x)");
    Console.WriteLine($"allocated by Reader.Info(): {allocated:F1} bytes/call");
    return 0;
}
