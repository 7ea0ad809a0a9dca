using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using System.Text.Json;
using System.Threading;

namespace Vorlex.Tests;

/// <summary>One vorlex-sim process for a test, on a free TCP port or a pseudo-terminal; disposing of it stops it.</summary>
public sealed class Emulator : IDisposable
{
    private static int _nextCom = 10;
    private readonly Process _process;
    private readonly string? _deck;
    private readonly string? _variable;

    private Emulator(string arguments, object? deck, string expect, bool control = false)
    {
        if (control)
        {
            arguments += " --control";
        }
        if (deck is not null)
        {
            _deck = Path.GetTempFileName();
            File.WriteAllText(_deck, JsonSerializer.Serialize(deck));
            arguments += " --deck " + _deck;
        }
        string path = Environment.GetEnvironmentVariable("VORLEX_SIM")
            ?? throw new InvalidOperationException("set VORLEX_SIM to the vorlex-sim executable");
        _process = Process.Start(new ProcessStartInfo(path, arguments)
            { RedirectStandardOutput = true, RedirectStandardInput = control, UseShellExecute = false })!;
        var line = _process.StandardOutput.ReadLineAsync();
        if (!line.Wait(TimeSpan.FromSeconds(10)) || line.Result is not string first || !first.StartsWith(expect + "=", StringComparison.Ordinal))
        {
            Dispose();
            throw new InvalidOperationException("vorlex-sim did not print " + expect);
        }
        Value = first.Substring(expect.Length + 1);
        if (expect.StartsWith("VORLEX_COM", StringComparison.Ordinal))
        {
            _variable = expect;
            SetNative(expect, Value); // the library reads it when the port opens
        }
    }

    /// <summary>What the emulator printed: 127.0.0.1:port, or the pseudo-terminal's path.</summary>
    public string Value { get; }

    /// <summary>The TCP port of an emulator on TCP.</summary>
    public int TcpPort => int.Parse(Value.Substring(Value.LastIndexOf(':') + 1));

    /// <summary>The COM index of an emulator on a pseudo-terminal.</summary>
    public int Com { get; private set; }

    // .NET keeps its own copy of the environment on Unix: the library's getenv sees only libc's.
    [DllImport("libc", EntryPoint = "setenv")]
    private static extern int SetNative(string name, string value, int overwrite);

    private static void SetNative(string name, string value) => SetNative(name, value, 1);

    [DllImport("libc", EntryPoint = "unsetenv")]
    private static extern int UnsetNative(string name);

    /// <summary>An emulator on a free loopback port.</summary>
    public static Emulator Tcp(object? deck = null) => new Emulator("--tcp 0", deck, "VORLEX_TCP");

    /// <summary>An emulator on a pseudo-terminal, mapped to a COM index no other test uses.</summary>
    public static Emulator Serial(object? deck = null)
    {
        int com = Interlocked.Increment(ref _nextCom);
        return new Emulator("--com " + com, deck, "VORLEX_COM" + com) { Com = com };
    }

    /// <summary>An emulator on a pseudo-terminal that takes field commands (add, remove, vanish, back).</summary>
    public static Emulator Controlled(object deck)
    {
        int com = Interlocked.Increment(ref _nextCom);
        return new Emulator("--com " + com, deck, "VORLEX_COM" + com, control: true) { Com = com };
    }

    /// <summary>Sends one field command and waits for its "ok".</summary>
    public void Control(string line)
    {
        lock (_process)
        {
            _process.StandardInput.WriteLine(line);
            _process.StandardInput.Flush();
            string? answer = _process.StandardOutput.ReadLine();
            if (answer is null || !answer.StartsWith("ok", StringComparison.Ordinal))
            {
                throw new InvalidOperationException(line + ": " + answer);
            }
        }
    }

    /// <summary>Opens a reader on this emulator.</summary>
    public Reader Open() => Com != 0 ? Reader.OpenSerial(Com) : Reader.OpenTcp("127.0.0.1", TcpPort);

    /// <summary>Stops the emulator.</summary>
    public void Dispose()
    {
        try
        {
            if (!_process.HasExited)
            {
                _process.Kill();
                _process.WaitForExit(5000);
            }
        }
        catch (InvalidOperationException)
        {
        }
        _process.Dispose();
        if (_deck is not null)
        {
            File.Delete(_deck);
        }
        if (_variable is not null)
        {
            UnsetNative(_variable);
        }
    }
}

/// <summary>Hex text to bytes, for the tests' card data.</summary>
public static class H
{
    /// <summary>"01 23 AB" to its bytes.</summary>
    public static byte[] X(string hex) => Convert.FromHexString(hex.Replace(" ", string.Empty));
}
