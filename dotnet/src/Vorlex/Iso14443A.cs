using System;

namespace Vorlex;

/// <summary>An activated ISO14443A card.</summary>
public sealed class TypeACard
{
    internal TypeACard(byte[] uid, byte[] atqa, byte sak)
    {
        Uid = uid;
        Atqa = atqa;
        Sak = sak;
    }

    /// <summary>The UID, 4, 7 or 10 bytes, as the card sends it.</summary>
    public byte[] Uid { get; }

    /// <summary>The UID as text, in the order the card sends it.</summary>
    public string UidText => Hex.Of(Uid);

    /// <summary>The ATQA, 2 bytes as received.</summary>
    public byte[] Atqa { get; }

    /// <summary>The SAK.</summary>
    public byte Sak { get; }

    /// <summary>True for a Mifare Classic (SAK 0x08 1K, 0x18 4K, 0x09 Mini), the card the Mifare commands need.</summary>
    public bool IsMifareClassic => Sak == 0x08 || Sak == 0x18 || Sak == 0x09;
}

/// <summary>Which of a Mifare sector's two keys.</summary>
public enum MifareKey
{
    /// <summary>Key A.</summary>
    A = 0x60,
    /// <summary>Key B.</summary>
    B = 0x61,
}

/// <summary>The ISO14443A, Mifare Classic and Ultralight commands of a reader (<see cref="Reader.Iso14443A"/>);
/// switch to <see cref="Mode.Iso14443A"/> first, then <see cref="Activate"/> a card.</summary>
/// <remarks>A card's refusal throws <see cref="VorlexException"/> with status 0x10 and the card's code in
/// <see cref="VorlexException.ErrorCode"/> (0x03: a wrong key).</remarks>
public sealed unsafe class Iso14443A
{
    private const byte Reqa = 0x26, Wupa = 0x52, UidNotComplete = 0x04;
    private readonly Connection _connection;

    internal Iso14443A(Connection connection) => _connection = connection;

    private static void Run(int result, string function, byte code) =>
        Connection.Check(result, function, code, Result.STATUS_ISO14443A_CARD_ERROR, Family.Iso14443A);

    /// <summary>Wakes a card, walks its cascade levels and selects it.</summary>
    /// <param name="wake">false sends REQA (cards not halted answer), true WUPA (halted cards too).</param>
    /// <returns>The card now selected.</returns>
    public TypeACard Activate(bool wake = false)
    {
        byte address = _connection.Address, code = 0;
        int port = _connection.Open();
        byte* atqa = stackalloc byte[2];
        Run(Native.ISO14443ARequest(&address, wake ? Wupa : Reqa, atqa, &code, port), nameof(Native.ISO14443ARequest), code);
        byte[] uid = Array.Empty<byte>();
        byte* part = stackalloc byte[4];
        for (int level = 1; level <= 3; level++)
        {
            byte sak = 0;
            (int result, string anticoll) = level switch
            {
                1 => (Native.ISO14443AAnticollLevel1(&address, 0, part, &code, port), nameof(Native.ISO14443AAnticollLevel1)),
                2 => (Native.ISO14443AAnticollLevel2(&address, 0, part, &code, port), nameof(Native.ISO14443AAnticollLevel2)),
                _ => (Native.ISO14443AAnticollLevel3(&address, 0, part, &code, port), nameof(Native.ISO14443AAnticollLevel3)),
            };
            Run(result, anticoll, code);
            (result, string select) = level switch
            {
                1 => (Native.ISO14443ASelectLevel1(&address, part, &sak, &code, port), nameof(Native.ISO14443ASelectLevel1)),
                2 => (Native.ISO14443ASelectLevel2(&address, part, &sak, &code, port), nameof(Native.ISO14443ASelectLevel2)),
                _ => (Native.ISO14443ASelectLevel3(&address, part, &sak, &code, port), nameof(Native.ISO14443ASelectLevel3)),
            };
            Run(result, select, code);
            if ((sak & UidNotComplete) == 0)
            {
                return new TypeACard(Concat(uid, part, 0), new ReadOnlySpan<byte>(atqa, 2).ToArray(), sak);
            }
            uid = Concat(uid, part, 1); // before the last level the first byte is the cascade tag 0x88
        }
        throw Connection.Failure((int)Result.RESULT_BAD_RESPONSE, nameof(Native.ISO14443ASelectLevel3));
    }

    /// <summary>Halts the selected card.</summary>
    public void Halt()
    {
        byte address = _connection.Address, code = 0;
        Run(Native.ISO14443AHalt(&address, &code, _connection.Open()), nameof(Native.ISO14443AHalt), code);
    }

    /// <summary>Authenticates the sector of a block with a key given here; the reader keeps no copy.</summary>
    /// <param name="block">A block of the sector, 0-255.</param>
    /// <param name="key">The 6-byte key.</param>
    /// <param name="keyType">Key A or key B.</param>
    public void Authenticate(int block, byte[] key, MifareKey keyType = MifareKey.A)
    {
        Check.Byte(block, nameof(block));
        Check.Length(key, 6, nameof(key));
        int type = KeyType(keyType);
        byte address = _connection.Address, code = 0;
        fixed (byte* k = key)
        {
            Run(Native.ISO14443AAuthKey(&address, type, block, k, &code, _connection.Open()), nameof(Native.ISO14443AAuthKey), code);
        }
    }

    /// <summary>Stores a sector's key in the reader, for <see cref="AuthenticateStored"/>.</summary>
    /// <param name="sector">The sector, 0-15.</param>
    /// <param name="key">The 6-byte key.</param>
    /// <param name="keyType">Key A or key B.</param>
    public void LoadKey(int sector, byte[] key, MifareKey keyType = MifareKey.A)
    {
        Check.Range(sector, 0, 15, nameof(sector));
        Check.Length(key, 6, nameof(key));
        int type = KeyType(keyType);
        byte address = _connection.Address, code = 0;
        fixed (byte* k = key)
        {
            Run(Native.ISO14443ALoadKey(&address, type, sector, k, &code, _connection.Open()), nameof(Native.ISO14443ALoadKey), code);
        }
    }

    /// <summary>Authenticates the sector of a block with the key the reader stores for it.</summary>
    /// <param name="block">A block of the sector, 0-255.</param>
    /// <param name="keyType">Key A or key B.</param>
    public void AuthenticateStored(int block, MifareKey keyType = MifareKey.A)
    {
        Check.Byte(block, nameof(block));
        int type = KeyType(keyType);
        byte address = _connection.Address, code = 0;
        Run(Native.ISO14443AAuthentication(&address, type, block, &code, _connection.Open()), nameof(Native.ISO14443AAuthentication), code);
    }

    /// <summary>Reads a 16-byte block (on an Ultralight: four pages from this one).</summary>
    /// <param name="block">0-255.</param>
    public byte[] ReadBlock(int block)
    {
        Check.Byte(block, nameof(block));
        byte address = _connection.Address, code = 0;
        byte[] data = new byte[16];
        fixed (byte* d = data)
        {
            Run(Native.ISO14443ARead(&address, block, d, &code, _connection.Open()), nameof(Native.ISO14443ARead), code);
        }
        return data;
    }

    /// <summary>Writes a 16-byte block.</summary>
    /// <param name="block">0-255.</param>
    /// <param name="data">16 bytes.</param>
    public void WriteBlock(int block, byte[] data)
    {
        Check.Byte(block, nameof(block));
        Check.Length(data, 16, nameof(data));
        byte address = _connection.Address, code = 0;
        fixed (byte* d = data)
        {
            Run(Native.ISO14443AWrite(&address, block, d, &code, _connection.Open()), nameof(Native.ISO14443AWrite), code);
        }
    }

    /// <summary>Reads a value block.</summary>
    /// <param name="block">0-255.</param>
    /// <returns>The value.</returns>
    public int ReadValue(int block) => Value(block, 0, 0);

    /// <summary>Makes a block a value block holding this value.</summary>
    /// <param name="block">0-255.</param>
    /// <param name="value">The value.</param>
    public void InitValue(int block, int value) => Value(block, value, 1);

    /// <summary>Adds to a value block; the block changes at <see cref="Transfer"/>.</summary>
    /// <param name="block">0-255.</param>
    /// <param name="amount">The amount.</param>
    public void Increment(int block, int amount) => Value(block, amount, 2);

    /// <summary>Subtracts from a value block; the block changes at <see cref="Transfer"/>.</summary>
    /// <param name="block">0-255.</param>
    /// <param name="amount">The amount.</param>
    public void Decrement(int block, int amount) => Value(block, amount, 3);

    /// <summary>Writes the result of the last increment, decrement or restore to a block.</summary>
    /// <param name="block">0-255.</param>
    public void Transfer(int block)
    {
        Check.Byte(block, nameof(block));
        byte address = _connection.Address, code = 0;
        Run(Native.ISO14443ATransfer(&address, block, &code, _connection.Open()), nameof(Native.ISO14443ATransfer), code);
    }

    /// <summary>Loads a value block for a following <see cref="Transfer"/>.</summary>
    /// <param name="block">0-255.</param>
    public void Restore(int block)
    {
        Check.Byte(block, nameof(block));
        byte address = _connection.Address, code = 0;
        Run(Native.ISO14443ARestore(&address, block, &code, _connection.Open()), nameof(Native.ISO14443ARestore), code);
    }

    /// <summary>Wakes the cards and activates the ready Ultralight card of the lowest UID in one anticollision.</summary>
    /// <param name="wake">false sends REQA (cards not halted answer), true WUPA (halted cards too).</param>
    /// <returns>Its 7-byte UID.</returns>
    public byte[] UltralightActivate(bool wake = false)
    {
        byte address = _connection.Address, code = 0;
        int port = _connection.Open();
        byte* atqa = stackalloc byte[2];
        Run(Native.ISO14443ARequest(&address, wake ? Wupa : Reqa, atqa, &code, port), nameof(Native.ISO14443ARequest), code);
        byte[] uid = new byte[7];
        fixed (byte* u = uid)
        {
            Run(Native.ISO14443AULAnticoll(&address, 0, u, &code, port), nameof(Native.ISO14443AULAnticoll), code);
        }
        return uid;
    }

    /// <summary>Reads four Ultralight pages from this one.</summary>
    /// <param name="page">0-255.</param>
    /// <returns>16 bytes.</returns>
    public byte[] UltralightRead(int page) => ReadBlock(page);

    /// <summary>Writes one 4-byte Ultralight page.</summary>
    /// <param name="page">0-255.</param>
    /// <param name="data">4 bytes.</param>
    public void UltralightWrite(int page, byte[] data)
    {
        Check.Byte(page, nameof(page));
        Check.Length(data, 4, nameof(data));
        byte address = _connection.Address, code = 0;
        fixed (byte* d = data)
        {
            Run(Native.ISO14443AULWrite(&address, page, d, &code, _connection.Open()), nameof(Native.ISO14443AULWrite), code);
        }
    }

    private int Value(int block, int value, int operation)
    {
        Check.Byte(block, nameof(block));
        byte address = _connection.Address, code = 0;
        int port = _connection.Open();
        (int result, string function) = operation switch
        {
            0 => (Native.ISO14443AReadValue(&address, block, &value, &code, port), nameof(Native.ISO14443AReadValue)),
            1 => (Native.ISO14443AInitValue(&address, block, &value, &code, port), nameof(Native.ISO14443AInitValue)),
            2 => (Native.ISO14443AIncrement(&address, block, &value, &code, port), nameof(Native.ISO14443AIncrement)),
            _ => (Native.ISO14443ADecrement(&address, block, &value, &code, port), nameof(Native.ISO14443ADecrement)),
        };
        Run(result, function, code);
        return value;
    }

    private static int KeyType(MifareKey keyType) =>
        keyType == MifareKey.A || keyType == MifareKey.B ? (int)keyType
            : throw new ArgumentOutOfRangeException(nameof(keyType), keyType, "must be MifareKey.A or MifareKey.B");

    private static byte[] Concat(byte[] head, byte* part, int from)
    {
        byte[] all = new byte[head.Length + 4 - from];
        head.CopyTo(all, 0);
        for (int i = from; i < 4; i++)
        {
            all[head.Length + i - from] = part[i];
        }
        return all;
    }
}
