using System;
using System.Linq;
using Xunit;

namespace Vorlex.Tests;

/// <summary>DESFire against the emulator's cards: legacy authentication and reads, EV1 sessions with data
/// longer than a frame in every communication mode, values, records, key changes and diversification.</summary>
public class DesfireTests
{
    private static readonly byte[] PiccKey = H.X("6A0E913CD247B815F3298C601DA47BE5");
    private static readonly byte[] AesApp = H.X("A1 A2 A3"), AesKey = H.X("2B7E151628AED2A6ABF7158809CF4F3C");
    private static readonly byte[] TdesApp = H.X("B1 B2 B3"), TdesKey = H.X("3C19A752E80D6B9471C42F8A05DE63B951E29C07B34AD86F");
    private static readonly byte[] Uid = H.X("04 11 22 33 44 55 66");
    private static readonly byte[] Data = Enumerable.Range(0, 300).Select(i => (byte)(i * 31 + (i >> 8))).ToArray(); // several frames

    private sealed class Ev1Card
    {
        public string kind { get; } = "desfire";
        public bool ev1 { get; } = true;
        public string uid { get; set; } = "";
        public string picc_key_type { get; } = "aes";
        public string picc_key { get; set; } = "";
        public object[] applications { get; set; } = Array.Empty<object>();
    }

    private static Desfire Start(Reader reader)
    {
        reader.SetMode(Mode.Iso14443A);
        Assert.Equal(0x20, reader.Iso14443A.Activate().Sak);
        reader.Desfire.Rats();
        return reader.Desfire;
    }

    [Theory]
    [InlineData(CommMode.Plain)]
    [InlineData(CommMode.Maced)]
    [InlineData(CommMode.Enciphered)]
    public void Ev1_aes_session_data_values_and_records_in_each_mode(CommMode mode)
    {
        using Emulator sim = Emulator.Tcp(Deck(mode));
        using Reader reader = sim.Open();
        Desfire card = Start(reader);
        card.SelectApplication(AesApp);
        card.AuthenticateEv1(0, AesKey, DesfireKeyType.Aes);
        card.WriteDataEx(1, Data, comm: mode);
        Assert.Equal(Data, card.ReadDataEx(1, comm: mode));
        Assert.Equal(Data.Skip(250).ToArray(), card.ReadDataEx(1, offset: 250, length: 50, comm: mode));
        var beyond = Assert.Throws<VorlexException>(() => card.ReadDataEx(1, offset: 290, length: 20, comm: mode));
        Assert.Equal((0xBE, (int?)0xBE, "STATUS_0xBE"), (beyond.Result, beyond.Status, beyond.Name));
        Assert.Equal(Texts.StatusText(Family.Desfire, 0xBE), beyond.Text);

        card.AuthenticateEv1(0, AesKey);
        card.CreditEx(2, 25, mode);
        card.CommitTransaction();
        Assert.Equal(35, card.GetValueEx(2, mode));
        card.DebitEx(2, 5, mode);
        card.CommitTransaction();
        Assert.Equal(30, card.GetValueEx(2, mode));
        card.WriteRecordEx(3, Data.Take(120).ToArray(), comm: mode);
        card.CommitTransaction();
        card.WriteRecordEx(3, Data.Skip(120).Take(120).ToArray(), comm: mode);
        card.CommitTransaction();
        Assert.Equal(Data.Take(240).ToArray(), card.ReadRecordsEx(3, comm: mode));
        Assert.Equal(Data.Skip(120).Take(120).ToArray(), card.ReadRecordsEx(3, count: 1, comm: mode));
    }

    // Every right key 0, so that each file keeps its mode; the files take the mode under test.
    private static object Deck(CommMode mode)
    {
        int comm = (int)mode;
        return new
        {
            cards = new object[]
            {
                new Ev1Card
                {
                    uid = "04 11 22 33 44 55 66", picc_key = Convert.ToHexString(PiccKey),
                    applications = new object[]
                    {
                        new { aid = "A1 A2 A3", key_type = "aes", keys = new[] { Convert.ToHexString(AesKey), new string('0', 32) },
                            files = new object[]
                            {
                                new { no = 1, type = "std", comm, access = "00 00", size = 300 },
                                new { no = 2, type = "value", comm, access = "00 00", lower = 0, upper = 1000, value = 10 },
                                new { no = 3, type = "linear", comm, access = "00 00", record_size = 120, max_records = 3 },
                            } },
                        new { aid = "B1 B2 B3", key_type = "3k3des", keys = new[] { Convert.ToHexString(TdesKey) },
                            files = new object[] { new { no = 1, type = "std", comm = 3, access = "00 00", size = 40 } } },
                    },
                },
            },
        };
    }

    [Fact]
    public void Three_key_session_card_uid_and_a_diversified_key_changed_in()
    {
        using Emulator sim = Emulator.Serial(Deck(CommMode.Enciphered));
        using Reader reader = sim.Open();
        Desfire card = Start(reader);
        card.SelectApplication(TdesApp);
        var wrongType = Assert.Throws<VorlexException>(() => card.AuthenticateEv1(0, TdesKey.Take(16).ToArray()));
        Assert.Equal(0xAE, wrongType.Result); // the application's keys are not AES
        card.AuthenticateEv1(0, TdesKey, DesfireKeyType.TripleDes3K);
        card.WriteDataEx(1, Data.Take(40).ToArray(), comm: CommMode.Enciphered);
        Assert.Equal(Data.Take(40).ToArray(), card.ReadDataEx(1, comm: CommMode.Enciphered));
        Assert.Equal(Uid, card.CardUid());

        card.SelectApplication(AesApp);
        card.AuthenticateEv1(0, AesKey);
        byte[] own = Desfire.DiversifyKey(DesfireKeyType.Aes, AesKey, Uid.Concat(AesApp).ToArray());
        card.ChangeKeyEx(1, DesfireKeyType.Aes, own, version: 3, oldKey: new byte[16]);
        card.AuthenticateEv1(1, own);
        card.AuthenticateEv1(0, AesKey);
        card.ChangeKeyEx(0, DesfireKeyType.Aes, own); // the key in use: the session ends
        Assert.Equal(0xAE, Assert.Throws<VorlexException>(() => card.AuthenticateEv1(0, AesKey)).Result);
        card.AuthenticateEv1(0, own);
    }

    [Fact]
    public void Diversification_matches_the_published_example()
    {
        // AN10922's AES-128 example.
        byte[] master = H.X("00112233445566778899AABBCCDDEEFF");
        byte[] input = H.X("04782E21801D803042F54E585020416275");
        Assert.Equal(H.X("A8DD63A3B89D54B37CA802473FDA9175"), Desfire.DiversifyKey(DesfireKeyType.Aes, master, input));
    }

    [Fact]
    public void Legacy_authentication_applications_and_files()
    {
        byte[] aid = H.X("0A 0B 0C"), key = H.X("1F 2E 3D 4C 5B 6A 79 88 97 A6 B5 C4 D3 E2 F1 00");
        using Emulator sim = Emulator.Tcp(new { cards = new object[] { new { kind = "desfire", applications = new object[] { new { aid = "0A 0B 0C", keys = new[] { Convert.ToHexString(key) } } } } } });
        using Reader reader = sim.Open();
        reader.SetMode(Mode.Iso14443A);
        reader.Iso14443A.Activate();
        Assert.Equal(H.X("06 75 77 81 02 80"), reader.Desfire.Rats());
        Desfire card = reader.Desfire;
        var missing = Assert.Throws<VorlexException>(() => card.SelectApplication(H.X("01 02 03")));
        Assert.Equal((0xA0, (int?)0xA0, (int?)null), (missing.Result, missing.Status, missing.ErrorCode));
        card.SelectApplication(aid);
        Assert.Equal(0xAE, Assert.Throws<VorlexException>(() => card.Authenticate(0, new byte[16])).Result);
        card.Authenticate(0, key);
        card.CreateDataFile(1, 80, Desfire.AccessRights(0xE, 0xE, 0xE, 0));
        byte[] content = Enumerable.Range(0, 80).Select(i => (byte)i).ToArray();
        card.WriteData(1, content);
        Assert.Equal(content, card.ReadData(1)); // two frames
        Assert.Equal(content.Skip(70).ToArray(), card.ReadData(1, 70, 10));
        Assert.Equal(new[] { 1 }, card.FileIds());
        Assert.Equal(0xF0, Assert.Throws<VorlexException>(() => card.ReadData(2)).Result);

        // A single-DES key (8 bytes) goes as the two-key key of equal halves.
        byte[] single = H.X("11 22 33 44 55 66 77 88");
        card.ChangeKey(0, single); // the key in use: the session ends
        Assert.Equal(0xAE, Assert.Throws<VorlexException>(() => card.Authenticate(0, key)).Result);
        card.Authenticate(0, single.Concat(single).ToArray());
        card.Authenticate(0, single);
    }
}
