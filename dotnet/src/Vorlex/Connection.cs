using System;

namespace Vorlex;

/// <summary>One open connection as the families use it: its port index, the reader's bus address,
/// and how a result becomes an exception.</summary>
internal sealed class Connection
{
    private volatile bool _closed;

    internal Connection(int port, byte address)
    {
        Port = port;
        Address = address;
    }

    internal int Port { get; }

    /// <summary>The reader's bus address as it answered the open; the library reads it, never writes it.</summary>
    internal byte Address { get; }

    internal bool Closed => _closed;

    internal void MarkClosed() => _closed = true;

    /// <summary>The port index for a call, or ObjectDisposedException once the reader is closed.</summary>
    internal int Open()
    {
        if (_closed)
        {
            throw new ObjectDisposedException(nameof(Reader));
        }
        return Port;
    }

    /// <summary>Throws for any result but success.</summary>
    internal static void Check(int result, string function)
    {
        if (result != 0)
        {
            throw Failure(result, function);
        }
    }

    /// <summary>Throws for any result but success; with the family's error status the card's code comes
    /// with it.</summary>
    internal static void Check(int result, string function, byte errorCode, Result errorStatus, Family family)
    {
        if (result != 0)
        {
            throw result == (int)errorStatus ? Failure(result, function, errorCode, family) : Failure(result, function);
        }
    }

    internal static VorlexException Failure(int result, string function, int? errorCode = null, Family? family = null,
        Family? statusFamily = null, string? reason = null, int? systemError = null)
    {
        bool libraryCode = Enum.IsDefined(typeof(Result), result) && ((Result)result).ToString().StartsWith("RESULT_", StringComparison.Ordinal);
        return new VorlexException(result, function, libraryCode ? null : result, errorCode, family, statusFamily,
            reason, systemError);
    }
}
