using System;
using System.Text;

namespace Vorlex;

/// <summary>One open connection to a reader, over a serial port or TCP.</summary>
/// <remarks>
/// Open one with <see cref="OpenSerial"/>, <see cref="OpenTcp"/> or <see cref="AutoOpen"/> and dispose
/// of it to close it; a reader nobody disposed of is closed when the garbage collector finalizes it.
/// Card commands sit in the family properties; switch the reader to the family's mode first
/// (<see cref="SetMode"/>). The library serialises commands process-wide, so a reader may be shared
/// between threads, and readers on different ports run side by side.
/// Every method throws <see cref="VorlexException"/> when the library returns a failure,
/// <see cref="ArgumentOutOfRangeException"/> (nothing sent) for an argument the command cannot carry and
/// <see cref="ObjectDisposedException"/> once the reader is disposed of.
/// </remarks>
public sealed unsafe partial class Reader : IDisposable
{
    private readonly Connection _connection;
    private readonly bool _network;

    private Reader(int port, byte address, bool network)
    {
        _connection = new Connection(port, address);
        _network = network;
        Iso15693 = new Iso15693(_connection);
        Iso14443A = new Iso14443A(_connection);
        Iso14443B = new Iso14443B(_connection);
        Sri = new Sri(_connection);
        Iso14443_4 = new Iso14443_4(_connection);
        Desfire = new Desfire(_connection);
    }

    /// <summary>Closes a reader nobody disposed of.</summary>
    ~Reader() => Close();

    /// <summary>ISO15693 tags.</summary>
    public Iso15693 Iso15693 { get; }

    /// <summary>ISO14443 type A cards: activation, Mifare Classic and Ultralight.</summary>
    public Iso14443A Iso14443A { get; }

    /// <summary>ISO14443 type B cards.</summary>
    public Iso14443B Iso14443B { get; }

    /// <summary>SRI512 and SRI4K cards.</summary>
    public Sri Sri { get; }

    /// <summary>ISO14443-4 processor cards: APDUs.</summary>
    public Iso14443_4 Iso14443_4 { get; }

    /// <summary>DESFire cards, EV1 included.</summary>
    public Desfire Desfire { get; }

    /// <summary>The connection's port index: 1-255 for COMn, the TCP port for a networked reader.</summary>
    public int Port => _connection.Port;

    /// <summary>The reader's bus address, as it answered the open.</summary>
    public byte Address => _connection.Address;

    /// <summary>True once the reader is disposed of.</summary>
    public bool IsDisposed => _connection.Closed;

    /// <summary>Opens serial port COM<paramref name="port"/> and probes the reader on it.</summary>
    /// <remarks>On Linux the device is the path in the environment variable VORLEX_COM&lt;port&gt; when it
    /// is set, else /dev/ttyS&lt;port-1&gt;.</remarks>
    /// <param name="port">The port index, 1-255.</param>
    /// <returns>The open reader.</returns>
    /// <exception cref="ArgumentOutOfRangeException">port is outside 1-255.</exception>
    /// <exception cref="VorlexException">RESULT_PORT_IN_USE, RESULT_COMM_ERROR (the device could not be opened
    /// or no reader answered; <see cref="VorlexException.Reason"/> says why), or another result.</exception>
    public static Reader OpenSerial(int port)
    {
        Check.Range(port, 1, 255, nameof(port));
        Loader.Ensure();
        byte address = 0;
        int handle = -1;
        int result = Native.OpenComPort(port, &address, &handle);
        if (result != 0)
        {
            throw OpenFailure(result, nameof(Native.OpenComPort), port);
        }
        return new Reader(port, address, network: false);
    }

    /// <summary>Connects to a networked reader and probes it.</summary>
    /// <param name="host">The reader's dotted IPv4 address, or a host name that resolves to IPv4.</param>
    /// <param name="port">Its TCP port, 1024-65535; also the connection's port index.</param>
    /// <returns>The open reader.</returns>
    /// <exception cref="ArgumentNullException">host is null.</exception>
    /// <exception cref="ArgumentException">host is empty, or holds a character other than printable ASCII.</exception>
    /// <exception cref="ArgumentOutOfRangeException">port is outside 1024-65535.</exception>
    /// <exception cref="VorlexException">RESULT_PORT_IN_USE, RESULT_COMM_ERROR (no connection or no answer;
    /// <see cref="VorlexException.Reason"/> says why), or another result.</exception>
    public static Reader OpenTcp(string host, int port)
    {
        if (host is null)
        {
            throw new ArgumentNullException(nameof(host));
        }
        if (host.Length == 0 || host.Length > 253)
        {
            throw new ArgumentException("must be 1-253 characters", nameof(host));
        }
        foreach (char c in host)
        {
            if (c <= ' ' || c > '~')
            {
                throw new ArgumentException("must be printable ASCII", nameof(host));
            }
        }
        Check.Range(port, 1024, 65535, nameof(port));
        Loader.Ensure();
        byte[] name = Encoding.ASCII.GetBytes(host + "\0");
        byte address = 0;
        int handle = -1;
        int result;
        fixed (byte* p = name)
        {
            result = Native.OpenNetPort(port, p, &address, &handle);
        }
        if (result != 0)
        {
            throw OpenFailure(result, nameof(Native.OpenNetPort), port);
        }
        return new Reader(port, address, network: true);
    }

    /// <summary>Opens the first serial port, COM1 to COM255, on which a reader answers.</summary>
    /// <returns>The open reader; <see cref="Port"/> says which port it is on.</returns>
    /// <exception cref="VorlexException">RESULT_COMM_ERROR when no reader answered on any port.</exception>
    public static Reader AutoOpen()
    {
        Loader.Ensure();
        int port = 0, handle = -1;
        byte address = 0;
        int result = Native.AutoOpenComPort(&port, &address, &handle);
        if (result != 0)
        {
            throw Connection.Failure(result, nameof(Native.AutoOpenComPort));
        }
        return new Reader(port, address, network: false);
    }

    /// <summary>Reads the reader's information; the library also keeps the scan time it reports.</summary>
    /// <returns>The information, a value: no allocation.</returns>
    public ReaderInfo Info()
    {
        byte address = _connection.Address, type = 0, scan = 0;
        byte* word1 = stackalloc byte[2];
        byte* word2 = stackalloc byte[2];
        int result = Native.GetReaderInformation(&address, word1, &type, word2, &scan, _connection.Open());
        Connection.Check(result, nameof(Native.GetReaderInformation));
        return new ReaderInfo(_connection.Address, word1[0] | word1[1] << 8, type, word2[0] | word2[1] << 8, scan);
    }

    /// <summary>Switches the reader to a protocol mode; the field restarts.</summary>
    /// <param name="mode">The mode.</param>
    /// <exception cref="ArgumentOutOfRangeException">not one of <see cref="Mode"/>'s values.</exception>
    public void SetMode(Mode mode)
    {
        byte address = _connection.Address;
        int port = _connection.Open();
        (int result, string function) = mode switch
        {
            Mode.Iso14443A => (Native.ChangeTo14443A(&address, port), nameof(Native.ChangeTo14443A)),
            Mode.Iso15693 => (Native.ChangeTo15693(&address, port), nameof(Native.ChangeTo15693)),
            Mode.Iso14443B => (Native.ChangeTo14443B(&address, port), nameof(Native.ChangeTo14443B)),
            Mode.IcodeUid => (Native.ChangeToICODEUID(&address, port), nameof(Native.ChangeToICODEUID)),
            Mode.Standby => (Native.ChangeToStandby(&address, port), nameof(Native.ChangeToStandby)),
            Mode.Iso18000_3M3 => (Native.ChangeTo180003M3(&address, port), nameof(Native.ChangeTo180003M3)),
            _ => throw new ArgumentOutOfRangeException(nameof(mode), mode, "not a mode"),
        };
        Connection.Check(result, function);
    }

    /// <summary>Switches the RF field on.</summary>
    public void RfOn()
    {
        byte address = _connection.Address;
        Connection.Check(Native.OpenRf(&address, _connection.Open()), nameof(Native.OpenRf));
    }

    /// <summary>Switches the RF field off; the cards lose their session state.</summary>
    public void RfOff()
    {
        byte address = _connection.Address;
        Connection.Check(Native.CloseRf(&address, _connection.Open()), nameof(Native.CloseRf));
    }

    /// <summary>Sets the inventory scan time; the library waits that long for an inventory's answer.</summary>
    /// <param name="scanTime">0-255, in units of 100 ms.</param>
    public void SetScanTime(int scanTime)
    {
        byte value = (byte)Check.Byte(scanTime, nameof(scanTime));
        byte address = _connection.Address;
        Connection.Check(Native.WriteInventoryScanTime(&address, &value, _connection.Open()),
            nameof(Native.WriteInventoryScanTime));
    }

    /// <summary>Closes the connection. Disposing of a disposed reader does nothing.</summary>
    /// <exception cref="VorlexException">the library could not close it; the reader counts as closed all the same.</exception>
    public void Dispose()
    {
        GC.SuppressFinalize(this);
        int result = Close();
        if (result != 0)
        {
            throw Connection.Failure(result, _network ? nameof(Native.CloseNetPort) : nameof(Native.CloseSpecComPort));
        }
    }

    private int Close()
    {
        lock (_connection)
        {
            if (_connection.Closed)
            {
                return 0;
            }
            _connection.MarkClosed();
        }
        // Closing the connection stops its monitor first, so no callback runs after this.
        int result = _network ? Native.CloseNetPort(_connection.Port) : Native.CloseSpecComPort(_connection.Port);
        lock (_connection)
        {
            ReleaseMonitor();
        }
        return result;
    }

    /// <summary>The reader's port and address, or that it is closed.</summary>
    public override string ToString() =>
        IsDisposed ? "Reader (closed)" : string.Format("Reader (port {0}, address 0x{1:X2})", Port, Address);

    private static VorlexException OpenFailure(int result, string function, int port)
    {
        byte* text = stackalloc byte[256];
        int systemError = Native.GetLastSystemError(port, text, 256);
        string reason = Texts.FromC(text);
        return Connection.Failure(result, function, reason: reason.Length > 0 ? reason : null, systemError: systemError);
    }
}
