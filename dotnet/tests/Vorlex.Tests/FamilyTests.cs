using System;
using System.Linq;
using System.Text;
using Xunit;

namespace Vorlex.Tests;

/// <summary>Every family end to end against the emulator's cards: written, read back, refused.</summary>
public class FamilyTests
{
    // The default deck's ISO15693 tags, in the order the commands take UIDs.
    private static readonly byte[] Small = H.X("01 23 45 67 00 01 04 E0");
    private static readonly byte[] Large = H.X("A1 B2 C3 D4 00 10 07 E0");
    private static readonly byte[] Classic1K = H.X("5A 3C 91 E2");
    private static readonly byte[] Sector1KeyA = H.X("A0 A1 A2 A3 A4 A5");

    [Fact]
    public void Iso15693_inventory_blocks_and_system_information()
    {
        using Emulator sim = Emulator.Tcp();
        using Reader reader = sim.Open();
        reader.SetMode(Mode.Iso15693);
        Iso15693 tags = reader.Iso15693;
        var found = tags.Inventory().ToDictionary(t => t.UidText, t => t.Dsfid);
        Assert.Equal(new[] { "E0 04 01 00 67 45 23 01", "E0 07 10 00 D4 C3 B2 A1" }, found.Keys.OrderBy(k => k));
        Assert.Equal(Large, Assert.Single(tags.Inventory(afi: 0x07)).Uid);

        Iso15693SystemInformation info = tags.SystemInformation(Large);
        Assert.Equal((32, 8, (byte?)0x11, (byte?)0x07, (byte?)null), (info.BlockCount, info.BlockSize, info.Dsfid, info.Afi, info.IcReference));
        Assert.Equal(Encoding.ASCII.GetBytes("VORL"), tags.ReadBlock(Small, 0).Data);
        tags.WriteBlock(Large, 3, Encoding.ASCII.GetBytes("8 bytes!"));
        Assert.Equal(Encoding.ASCII.GetBytes("8 bytes!"), tags.ReadBlock(Large, 3).Data); // the block size asked of the tag
        Assert.True(tags.ReadBlock(Large, 0).Locked);
        tags.Select(Small);
        tags.WriteBlock(null, 6, Encoding.ASCII.GetBytes("sel."));
        Assert.Equal(Encoding.ASCII.GetBytes("sel."), tags.ReadBlock(Small, 6).Data);

        var refused = Assert.Throws<VorlexException>(() => tags.WriteBlock(Large, 0, new byte[8])); // locked
        Assert.Equal((0x0F, (int?)0x0F, (int?)0x12, (Family?)Family.Iso15693), (refused.Result, refused.Status, refused.ErrorCode, refused.Family));
        Assert.Equal("STATUS_ISO15693_TAG_ERROR", refused.Name);
        Assert.StartsWith(Texts.ResultText(0x0F) + "; error code 0x12: " + Texts.StatusText(Family.Iso15693, 0x12), refused.Text);
        Assert.Equal("WriteSingleBlock", refused.Function);
    }

    [Fact]
    public void Mifare_classic_blocks_values_and_a_wrong_key()
    {
        using Emulator sim = Emulator.Tcp();
        using Reader reader = sim.Open();
        reader.SetMode(Mode.Iso14443A);
        Iso14443A a = reader.Iso14443A;
        TypeACard card = a.Activate(wake: true);
        while (!card.Uid.SequenceEqual(Classic1K))
        {
            a.Halt();
            card = a.Activate();
        }
        Assert.True(card.IsMifareClassic);
        a.Authenticate(4, Sector1KeyA, MifareKey.A);
        Assert.Equal(Encoding.ASCII.GetBytes("vorlex demo 1K\0\0"), a.ReadBlock(4));
        a.WriteBlock(4, Encoding.ASCII.GetBytes("from C#, 16 byte"));
        Assert.Equal(Encoding.ASCII.GetBytes("from C#, 16 byte"), a.ReadBlock(4));
        Assert.Equal(100, a.ReadValue(5));
        a.Decrement(5, 150);
        Assert.Equal(100, a.ReadValue(5)); // only the transfer writes the block
        a.Transfer(5);
        Assert.Equal(-50, a.ReadValue(5));
        a.InitValue(6, int.MinValue);
        Assert.Equal(int.MinValue, a.ReadValue(6));

        var wrong = Assert.Throws<VorlexException>(() => a.Authenticate(4, new byte[6], MifareKey.B));
        Assert.Equal((0x10, (int?)0x03, (Family?)Family.Iso14443A), (wrong.Result, wrong.ErrorCode, wrong.Family));
        Assert.Contains(Texts.StatusText(Family.Iso14443A, 0x03), wrong.Text);
    }

    [Fact]
    public void Ultralight_pages_written_and_read()
    {
        using Emulator sim = Emulator.Tcp(new { cards = new object[] { new { kind = "mifare_ultralight" } } });
        using Reader reader = sim.Open();
        reader.SetMode(Mode.Iso14443A);
        Assert.Equal(H.X("04 15 9E 2A 7C 31 80"), reader.Iso14443A.UltralightActivate());
        reader.Iso14443A.UltralightWrite(5, H.X("DE AD BE EF"));
        Assert.Equal(H.X("DE AD BE EF"), reader.Iso14443A.UltralightRead(5).Take(4).ToArray());
    }

    [Fact]
    public void Type_b_request_select_transceive_halt()
    {
        using Emulator sim = Emulator.Tcp();
        using Reader reader = sim.Open();
        reader.SetMode(Mode.Iso14443B);
        Iso14443B b = reader.Iso14443B;
        TypeBCard card = b.Request();
        Assert.Equal(H.X("B1 4C 0E 21"), card.Pupi);
        Assert.Equal(0, b.Select(card.Pupi));
        Assert.Equal(H.X("01 02 90 00"), b.Transceive(H.X("01 02"), 4));
        b.Halt(card.Pupi);
        var none = Assert.Throws<VorlexException>(() => b.Request());
        Assert.Equal((0x1B, (int?)0x01), (none.Result, none.ErrorCode));
        Assert.Equal(card.Pupi, b.Request(wake: true).Pupi);
    }

    [Fact]
    public void Sri_found_selected_written_and_protected()
    {
        byte[] uid = H.X("5C 3A 91 0E 47 1B 02 D0");
        using Emulator sim = Emulator.Tcp(new { cards = new object[] { new { kind = "sri512", uid = "5C 3A 91 0E 47 1B 02 D0", locked = new[] { 10 } } } });
        using Reader reader = sim.Open();
        reader.SetMode(Mode.Iso14443B);
        Sri sri = reader.Sri;
        sri.Select(Assert.Single(sri.Anticollision()));
        Assert.Equal(uid, sri.Uid());
        sri.WriteBlock(9, Encoding.ASCII.GetBytes("SRI!"));
        Assert.Equal(Encoding.ASCII.GetBytes("SRI!"), sri.ReadBlock(9));
        var beyond = Assert.Throws<VorlexException>(() => sri.ReadBlock(16)); // an SRI512 has 16 blocks
        Assert.Equal((0x11, (int?)0x03), (beyond.Result, beyond.ErrorCode));
        var locked = Assert.Throws<VorlexException>(() => sri.WriteBlock(10, new byte[4]));
        Assert.Equal((0x11, (int?)null), (locked.Result, locked.ErrorCode)); // a write hands out no code
    }

    [Fact]
    public void Iso14443_4_apdus_with_chained_answers_and_waiting_time()
    {
        var deck = new { cards = new object[] { new { kind = "iso14443_4", update_waiting_time = 3,
            files = new System.Collections.Generic.Dictionary<string, string> { ["0001"] = Convert.ToHexString(Encoding.ASCII.GetBytes("VORLEX demo")) } } } };
        using Emulator sim = Emulator.Tcp(deck);
        using Reader reader = sim.Open();
        reader.SetMode(Mode.Iso14443A);
        Assert.Equal(0x20, reader.Iso14443A.Activate().Sak);
        Iso14443_4 card = reader.Iso14443_4;
        Assert.Equal(0x0A, card.Rats(fsdi: 0)[0]); // 16-byte frames: the file comes back in a chain
        Assert.True(card.Transceive(H.X("00 A4 00 0C 02 00 01")).Ok);
        ApduResponse all = card.Transceive(H.X("00 B0 00 00 00"));
        Assert.Equal((64, 0x9000), (all.Data.Length, all.Sw));
        Assert.Equal("VORLEX demo", Encoding.ASCII.GetString(all.Data, 0, 11));
        Assert.True(card.Transceive(H.X("00 20 00 01 04 31 32 33 34")).Ok);
        Assert.True(card.Transceive(H.X("00 D6 00 00 03 6E 65 77")).Ok); // answered after three waiting-time requests
        Assert.Equal(0x6A82, card.Transceive(H.X("00 A4 00 0C 02 77 77")).Sw); // a status word is no error
    }
}
