using System;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Threading.Tasks;
using Xunit;

namespace Vorlex.Tests;

public class ReaderTests
{
    [Fact]
    public void Info_over_tcp_and_on_a_serial_port()
    {
        foreach (Func<Emulator> start in new Func<Emulator>[] { () => Emulator.Tcp(), () => Emulator.Serial() })
        {
            using Emulator sim = start();
            using Reader reader = sim.Open();
            ReaderInfo info = reader.Info();
            Assert.Equal(reader.Address, info.Address);
            Assert.NotEqual(0, info.Version);
            Assert.NotEqual(0, info.Protocols);
            reader.SetScanTime(20);
            Assert.Equal(20, reader.Info().ScanTime);
            reader.SetMode(Mode.Iso15693);
            Assert.Equal(2, reader.Iso15693.Inventory().Count);
        }
    }

    [Fact]
    public void A_failed_open_says_why()
    {
        using Emulator sim = Emulator.Tcp();
        using Reader first = sim.Open();
        var taken = Assert.Throws<VorlexException>(() => Reader.OpenTcp("127.0.0.1", sim.TcpPort));
        Assert.Equal(((int)Result.RESULT_PORT_IN_USE, "RESULT_PORT_IN_USE", (int?)null), (taken.Result, taken.Name, taken.Status));
        Assert.Equal(Texts.ResultText(taken.Result), taken.Text);

        // COM250 names no device: the library's reason and the system's error come with the failure.
        var none = Assert.Throws<VorlexException>(() => Reader.OpenSerial(250));
        Assert.Equal(((int)Result.RESULT_COMM_ERROR, "OpenComPort"), (none.Result, none.Function));
        Assert.False(string.IsNullOrEmpty(none.Reason));
        Assert.NotEqual(0, none.SystemError);
        Assert.EndsWith("(" + none.Reason + ")", none.Text);
        Assert.Contains("OpenComPort: RESULT_COMM_ERROR (0x30: ", none.Message);
    }

    [Fact]
    public void Arguments_out_of_range_are_refused_before_anything_is_sent()
    {
        using Emulator sim = Emulator.Tcp();
        using Reader reader = sim.Open();
        reader.SetMode(Mode.Iso15693);
        (Action call, string name)[] cases =
        {
            (() => Reader.OpenSerial(0), "port"),
            (() => Reader.OpenSerial(256), "port"),
            (() => Reader.OpenTcp("127.0.0.1", 1023), "port"),
            (() => reader.SetMode((Mode)0x42), "mode"),
            (() => reader.SetScanTime(256), "scanTime"),
            (() => reader.Iso15693.ReadBlock(new byte[7], 0), "uid"),
            (() => reader.Iso15693.ReadBlock(null, 256), "block"),
            (() => reader.Iso15693.WriteBlock(null, 0, new byte[5]), "data"),
            (() => reader.Iso15693.Inventory(afi: -1), "afi"),
            (() => reader.Iso14443A.Authenticate(4, new byte[5]), "key"),
            (() => reader.Iso14443A.Authenticate(4, new byte[6], (MifareKey)0x62), "keyType"),
            (() => reader.Iso14443A.LoadKey(16, new byte[6]), "sector"),
            (() => reader.Iso14443B.Transceive(new byte[247], 1), "data"),
            (() => reader.Iso14443_4.Transceive(new byte[3]), "apdu"),
            (() => reader.Desfire.AuthenticateEv1(0, new byte[24], DesfireKeyType.Aes), "key"),
            (() => reader.Desfire.AuthenticateEv1(14, new byte[16]), "keyNo"),
            (() => reader.Desfire.ReadDataEx(1, comm: (CommMode)2), "comm"),
            (() => reader.Desfire.ReadDataEx(1, length: 1 << 24), "length"),
            (() => reader.Desfire.WriteDataEx(32, new byte[1]), "fileNo"),
            (() => reader.Desfire.WriteDataEx(1, Array.Empty<byte>()), "data"),
            (() => reader.Desfire.CreditEx(1, -1), "amount"),
            (() => reader.Desfire.ChangeKeyEx(0, DesfireKeyType.Aes, new byte[16], oldKey: new byte[24]), "oldKey"),
            (() => reader.Desfire.ChangeKeyEx(0, DesfireKeyType.Aes, new byte[16], version: 256), "version"),
            (() => Desfire.DiversifyKey(DesfireKeyType.TripleDes3K, new byte[24], new byte[16]), "input"),
        };
        foreach ((Action call, string name) in cases)
        {
            var e = Assert.Throws<ArgumentOutOfRangeException>(call);
            Assert.Equal(name, e.ParamName);
        }
        Assert.Throws<ArgumentException>(() => Reader.OpenTcp("host\nname", 4000));
        // Nothing reached the reader: the connection answers as before, in the mode it was in.
        Assert.Equal(2, reader.Iso15693.Inventory().Count);
    }

    [Fact]
    public void A_disposed_reader_throws_and_its_port_is_free_again()
    {
        using Emulator sim = Emulator.Tcp();
        Reader reader = sim.Open();
        reader.Dispose();
        reader.Dispose(); // a second time does nothing
        Assert.True(reader.IsDisposed);
        Assert.Throws<ObjectDisposedException>(() => reader.Info());
        Assert.Throws<ObjectDisposedException>(() => reader.SetMode(Mode.Iso15693));
        Assert.Throws<ObjectDisposedException>(() => reader.Iso15693.Inventory());
        Assert.Throws<ObjectDisposedException>(() => reader.Desfire.ReadDataEx(1));
        using Reader again = sim.Open();
        again.Info();
    }

    [Fact]
    public void Finalization_closes_a_forgotten_reader()
    {
        using Emulator sim = Emulator.Tcp();
        WeakReference forgotten = OpenAndForget(sim);
        for (int i = 0; i < 10 && forgotten.IsAlive; i++)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        Assert.False(forgotten.IsAlive);
        using Reader again = sim.Open(); // RESULT_PORT_IN_USE had the first stayed open
        again.Info();
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    private static WeakReference OpenAndForget(Emulator sim)
    {
        Reader reader = sim.Open();
        reader.Info();
        return new WeakReference(reader);
    }

    [Fact]
    public async Task Two_readers_on_parallel_tasks()
    {
        using Emulator tcp = Emulator.Tcp();
        using Emulator serial = Emulator.Serial();
        using Reader first = tcp.Open();
        using Reader second = serial.Open();
        static int Work(Reader reader)
        {
            reader.SetMode(Mode.Iso15693);
            int found = 0;
            for (int i = 0; i < 20; i++)
            {
                reader.Info();
                found += reader.Iso15693.Inventory().Count;
            }
            return found;
        }
        int[] counts = await Task.WhenAll(Task.Run(() => Work(first)), Task.Run(() => Work(second)));
        Assert.Equal(new[] { 40, 40 }, counts);
    }

    [Fact]
    public void Every_result_has_its_name_and_the_library_s_text()
    {
        foreach (Result result in Enum.GetValues(typeof(Result)).Cast<Result>())
        {
            Assert.Equal(result.ToString(), Texts.Name((int)result));
            Assert.False(string.IsNullOrEmpty(Texts.ResultText((int)result)));
        }
        Assert.Equal("STATUS_0xBE", Texts.Name(0xBE));
        Assert.Equal(Version(typeof(Reader).Assembly.GetName().Version!), Texts.LibraryVersion);
    }

    private static string Version(System.Version v) => $"{v.Major}.{v.Minor}.{v.Build}";
}

public class NativeTests
{
    [Fact]
    public void Every_generated_entry_point_is_an_export_of_the_library()
    {
        Assert.Equal("1", Texts.LibraryVersion.Substring(0, 1)); // loads the library through the wrapper's resolver
        IntPtr library = System.Runtime.InteropServices.NativeLibrary.Load("libvorlex.so.1", typeof(Reader).Assembly, null);
        string[] missing = Native.Symbols.Where(s => !System.Runtime.InteropServices.NativeLibrary.TryGetExport(library, s, out _)).ToArray();
        Assert.Empty(missing);
        Assert.Contains("_Z6GetCRCPhi", Native.Symbols); // a C++ export, by the symbol it has
    }

    [Fact]
    public unsafe void A_cpp_export_is_called_by_its_symbol()
    {
        byte* frame = stackalloc byte[] { 0x05, 0x00, 0x21, 0, 0, 0, 0 };
        Native.GetCRC(frame, 3);
        Assert.Equal(0, Native.CheckCRC(frame, 5)); // the frame with its CRC checks out
        frame[0] ^= 1;
        Assert.Equal((int)Result.RESULT_CRC_ERROR, Native.CheckCRC(frame, 5));
    }
}
