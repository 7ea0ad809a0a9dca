using System;
using System.Collections.Concurrent;
using System.Collections.Generic;

namespace Vorlex;

/// <summary>A tag an ISO15693 inventory found.</summary>
public sealed class Iso15693Tag
{
    internal Iso15693Tag(byte dsfid, byte[] uid)
    {
        Dsfid = dsfid;
        Uid = uid;
    }

    /// <summary>The tag's DSFID.</summary>
    public byte Dsfid { get; }

    /// <summary>The 8-byte UID in the order the commands take it (least significant byte first): pass it
    /// back as it is.</summary>
    public byte[] Uid { get; }

    /// <summary>The UID as other RFID tools show it, most significant byte first: "E0 07 ...".</summary>
    public string UidText => Hex.Reversed(Uid);

    /// <summary>The UID text and the DSFID.</summary>
    public override string ToString() => string.Format("{0} (DSFID 0x{1:X2})", UidText, Dsfid);
}

/// <summary>A block read from an ISO15693 tag.</summary>
public sealed class Iso15693Block
{
    internal Iso15693Block(byte[] data, byte securityStatus)
    {
        Data = data;
        SecurityStatus = securityStatus;
    }

    /// <summary>The block's bytes, 4 or 8.</summary>
    public byte[] Data { get; }

    /// <summary>The block's security status byte.</summary>
    public byte SecurityStatus { get; }

    /// <summary>True when the block is locked for good.</summary>
    public bool Locked => (SecurityStatus & 0x01) != 0;
}

/// <summary>An ISO15693 tag's system information; a field the tag does not send is null.</summary>
public sealed unsafe class Iso15693SystemInformation
{
    internal Iso15693SystemInformation(byte flags, byte[] uid, byte dsfid, byte afi, byte* memory, byte icReference)
    {
        Flags = flags;
        Uid = uid;
        Dsfid = (flags & 0x01) != 0 ? dsfid : null;
        Afi = (flags & 0x02) != 0 ? afi : null;
        BlockCount = (flags & 0x04) != 0 ? memory[0] + 1 : null;
        BlockSize = (flags & 0x04) != 0 ? (memory[1] & 0x1F) + 1 : null;
        IcReference = (flags & 0x08) != 0 ? icReference : null;
    }

    /// <summary>The information flags: bit 0 DSFID, 1 AFI, 2 memory size, 3 IC reference.</summary>
    public byte Flags { get; }

    /// <summary>The tag's UID, least significant byte first.</summary>
    public byte[] Uid { get; }

    /// <summary>The UID most significant byte first.</summary>
    public string UidText => Hex.Reversed(Uid);

    /// <summary>The DSFID.</summary>
    public byte? Dsfid { get; }

    /// <summary>The AFI.</summary>
    public byte? Afi { get; }

    /// <summary>The number of blocks.</summary>
    public int? BlockCount { get; }

    /// <summary>The bytes per block.</summary>
    public int? BlockSize { get; }

    /// <summary>The IC reference.</summary>
    public byte? IcReference { get; }
}

/// <summary>The ISO15693 commands of a reader (<see cref="Reader.Iso15693"/>); switch to
/// <see cref="Mode.Iso15693"/> first.</summary>
/// <remarks>A tag's refusal throws <see cref="VorlexException"/> with status 0x0F and the tag's code in
/// <see cref="VorlexException.ErrorCode"/>. A <c>uid</c> of null addresses the selected tag.</remarks>
public sealed unsafe class Iso15693
{
    private const int RecordSize = 9; // DSFID, then the 8 UID bytes
    private const int MaxRecords = 27;
    private readonly Connection _connection;
    private readonly ConcurrentDictionary<string, int> _blockSizes = new ConcurrentDictionary<string, int>();

    internal Iso15693(Connection connection) => _connection = connection;

    private void Run(int result, string function, byte code) =>
        Connection.Check(result, function, code, Result.STATUS_ISO15693_TAG_ERROR, Family.Iso15693);

    /// <summary>Runs an inventory, waiting up to the reader's scan time.</summary>
    /// <param name="afi">null to ask every tag, else 0-255: only tags of that application family answer.</param>
    /// <returns>Each tag found, once.</returns>
    public IReadOnlyList<Iso15693Tag> Inventory(int? afi = null)
    {
        byte state = (byte)(afi is null ? 0 : 1);
        byte afiByte = afi is int a ? (byte)Check.Byte(a, nameof(afi)) : (byte)0;
        byte address = _connection.Address, count = 0;
        byte* records = stackalloc byte[RecordSize * MaxRecords];
        int result = Native.Inventory(&address, &state, afi is null ? null : &afiByte, records, &count, _connection.Open());
        Connection.Check(result, nameof(Native.Inventory));
        var tags = new List<Iso15693Tag>(Math.Min((int)count, MaxRecords));
        for (int i = 0; i < Math.Min((int)count, MaxRecords); i++)
        {
            tags.Add(new Iso15693Tag(records[i * RecordSize], new ReadOnlySpan<byte>(records + i * RecordSize + 1, 8).ToArray()));
        }
        return tags;
    }

    /// <summary>Selects the tag with this UID; commands with a null uid then go to it.</summary>
    /// <param name="uid">8 bytes.</param>
    public void Select(byte[] uid)
    {
        Check.Length(uid, 8, nameof(uid));
        byte address = _connection.Address, code = 0;
        fixed (byte* u = uid)
        {
            Run(Native.Select(&address, u, &code, _connection.Open()), nameof(Native.Select), code);
        }
    }

    /// <summary>Sends the tag with this UID to the quiet state: it no longer answers inventories.</summary>
    /// <param name="uid">8 bytes.</param>
    public void StayQuiet(byte[] uid)
    {
        Check.Length(uid, 8, nameof(uid));
        byte address = _connection.Address, code = 0;
        fixed (byte* u = uid)
        {
            Run(Native.StayQuiet(&address, u, &code, _connection.Open()), nameof(Native.StayQuiet), code);
        }
    }

    /// <summary>Reads one block with its security status.</summary>
    /// <param name="uid">The tag's 8-byte UID, or null for the selected tag.</param>
    /// <param name="block">The block number, 0-255.</param>
    /// <param name="blockSize">4 or 8; null: the size the tag's system information reports (asked once per UID).</param>
    public Iso15693Block ReadBlock(byte[]? uid, int block, int? blockSize = null)
    {
        CheckUid(uid);
        Check.Byte(block, nameof(block));
        int size = blockSize is int s ? BlockSizeArgument(s) : BlockSize(uid);
        byte state = State(size, uid), address = _connection.Address, security = 0, code = 0;
        byte* data = stackalloc byte[8];
        fixed (byte* u = uid)
        {
            Run(Native.ReadSingleBlock(&address, &state, u, block, &security, data, &code, _connection.Open()),
                nameof(Native.ReadSingleBlock), code);
        }
        return new Iso15693Block(new ReadOnlySpan<byte>(data, size).ToArray(), security);
    }

    /// <summary>Writes one block.</summary>
    /// <param name="uid">The tag's 8-byte UID, or null for the selected tag.</param>
    /// <param name="block">The block number, 0-255.</param>
    /// <param name="data">The block: 4 or 8 bytes, the tag's block size.</param>
    public void WriteBlock(byte[]? uid, int block, byte[] data)
    {
        CheckUid(uid);
        Check.Byte(block, nameof(block));
        Check.OneOf(data, 4, 8, nameof(data));
        byte state = State(data.Length, uid), address = _connection.Address, code = 0;
        fixed (byte* u = uid, d = data)
        {
            Run(Native.WriteSingleBlock(&address, &state, u, block, d, &code, _connection.Open()),
                nameof(Native.WriteSingleBlock), code);
        }
    }

    /// <summary>Reads a tag's system information.</summary>
    /// <param name="uid">The tag's 8-byte UID, or null for the selected tag.</param>
    public Iso15693SystemInformation SystemInformation(byte[]? uid = null)
    {
        CheckUid(uid);
        byte state = (byte)(uid is null ? 1 : 0), address = _connection.Address, flags = 0, dsfid = 0, afi = 0, ic = 0, code = 0;
        byte* uidOut = stackalloc byte[8];
        byte* memory = stackalloc byte[2];
        fixed (byte* u = uid)
        {
            Run(Native.GetSystemInformation(&address, &state, u, &flags, uidOut, &dsfid, &afi, memory, &ic, &code,
                _connection.Open()), nameof(Native.GetSystemInformation), code);
        }
        return new Iso15693SystemInformation(flags, new ReadOnlySpan<byte>(uidOut, 8).ToArray(), dsfid, afi, memory, ic);
    }

    private int BlockSize(byte[]? uid)
    {
        string? key = uid is null ? null : Hex.Of(uid);
        if (key is not null && _blockSizes.TryGetValue(key, out int known))
        {
            return known;
        }
        int size = SystemInformation(uid).BlockSize is int reported && (reported == 4 || reported == 8) ? reported : 4;
        if (key is not null)
        {
            _blockSizes[key] = size;
        }
        return size;
    }

    private static int BlockSizeArgument(int size) =>
        size == 4 || size == 8 ? size : throw new ArgumentOutOfRangeException("blockSize", size, "must be 4 or 8");

    private static void CheckUid(byte[]? uid)
    {
        if (uid is not null)
        {
            Check.Length(uid, 8, nameof(uid));
        }
    }

    // The State byte of a block read or write: 0 / 4 for 4- / 8-byte blocks, +1 without a UID.
    private static byte State(int blockSize, byte[]? uid) => (byte)((blockSize == 4 ? 0 : 4) | (uid is null ? 1 : 0));
}

/// <summary>Hexadecimal texts of byte strings.</summary>
internal static class Hex
{
    internal static string Of(byte[] bytes) => BitConverter.ToString(bytes).Replace('-', ' ');

    internal static string Reversed(byte[] bytes)
    {
        byte[] copy = (byte[])bytes.Clone();
        Array.Reverse(copy);
        return Of(copy);
    }
}
