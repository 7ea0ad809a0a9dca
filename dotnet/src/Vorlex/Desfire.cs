using System;
using System.Collections.Generic;

namespace Vorlex;

/// <summary>The cipher of a DESFire key.</summary>
public enum DesfireKeyType
{
    /// <summary>Two-key Triple DES, 16 bytes (equal halves, or 8 bytes given: single DES).</summary>
    TripleDes2K = 0,
    /// <summary>Three-key Triple DES, 24 bytes.</summary>
    TripleDes3K = 1,
    /// <summary>AES-128, 16 bytes.</summary>
    Aes = 2,
}

/// <summary>How a file's data travel: its communication settings.</summary>
public enum CommMode
{
    /// <summary>In plain.</summary>
    Plain = 0,
    /// <summary>With the session's MAC (EV1: CMAC).</summary>
    Maced = 1,
    /// <summary>Enciphered under the session key, with a CRC.</summary>
    Enciphered = 3,
}

/// <summary>The DESFire commands of a reader (<see cref="Reader.Desfire"/>): switch to <see cref="Mode.Iso14443A"/>,
/// activate the card (<see cref="Iso14443A.Activate"/>) and send <see cref="Rats"/> first.</summary>
/// <remarks>The card's refusal throws <see cref="VorlexException"/> whose <see cref="VorlexException.Status"/>
/// is the card's status (0xAE: authentication error, 0xA0: no such application, 0xF0: no such file, 0xBE:
/// outside the file); a silent card is status 0x10 with the reader's code in <see cref="VorlexException.ErrorCode"/>.
/// Keys are used where they lie: the wrapper keeps none, and wipes the copies it makes (a single-DES key doubled).</remarks>
public sealed unsafe partial class Desfire
{
    private const int MaxThreeBytes = 0xFFFFFF;
    private const int ResponseSize = 251;
    private const int ListSize = 100;
    private const int FileListSize = 97;
    private const int ReadDataSize = 194;
    private const int WholeReadRoom = 1 << 16;
    private readonly Connection _connection;

    internal Desfire(Connection connection) => _connection = connection;

    /// <summary>The card identifier the blocks carry; set by <see cref="Rats"/>.</summary>
    public int Cid { get; private set; }

    private static void Run(int result, string function, byte code)
    {
        if (result == 0)
        {
            return;
        }
        throw result == (int)Result.STATUS_ISO14443A_CARD_ERROR
            ? Connection.Failure(result, function, code, Family.Iso14443A)
            : Connection.Failure(result, function, statusFamily: Family.Desfire);
    }

    /// <summary>Sends the RATS that starts the card's protocol.</summary>
    /// <param name="cid">The card identifier, 0-15.</param>
    /// <returns>The ATS.</returns>
    public byte[] Rats(int cid = 0)
    {
        Check.Range(cid, 0, 15, nameof(cid));
        byte address = _connection.Address, code = 0;
        byte* ats = stackalloc byte[ResponseSize];
        Run(Native.Desfire_Rats(&address, cid, ats, &code, _connection.Open()), nameof(Native.Desfire_Rats), code);
        Cid = cid;
        int length = Math.Min((int)ats[0], ResponseSize);
        return new ReadOnlySpan<byte>(ats, Math.Max(length, 1)).ToArray();
    }

    /// <summary>Legacy authentication (0x0A) with a DES or two-key Triple DES key.</summary>
    /// <param name="keyNo">The key number, 0-13.</param>
    /// <param name="key">16 bytes, or 8 for single DES.</param>
    public void Authenticate(int keyNo, byte[] key)
    {
        Check.Range(keyNo, 0, 13, nameof(keyNo));
        Check.OneOf(key, 8, 16, nameof(key));
        byte address = _connection.Address, code = 0;
        byte* k = stackalloc byte[16];
        try
        {
            Key16(key, k);
            Run(Native.Desfire_Authenticate(&address, Cid, keyNo, k, &code, _connection.Open()), nameof(Native.Desfire_Authenticate), code);
        }
        finally
        {
            Secret.Wipe(k, 16);
        }
    }

    /// <summary>Authenticates and opens an EV1 session: AES (0xAA), or the ISO method (0x1A) for the Triple DES types.</summary>
    /// <param name="keyNo">The key number, 0-13.</param>
    /// <param name="key">16 bytes (AES, two-key; 8 for single DES) or 24 (three-key).</param>
    /// <param name="keyType">The key's type, which must be the application's.</param>
    public void AuthenticateEv1(int keyNo, byte[] key, DesfireKeyType keyType = DesfireKeyType.Aes)
    {
        Check.Range(keyNo, 0, 13, nameof(keyNo));
        int size = KeySize(key, keyType, nameof(key));
        byte address = _connection.Address, code = 0;
        byte* k = stackalloc byte[24];
        try
        {
            KeyCopy(key, keyType, k);
            int port = _connection.Open();
            if (keyType == DesfireKeyType.Aes)
            {
                Run(Native.Desfire_AuthenticateAES(&address, Cid, keyNo, k, &code, port), nameof(Native.Desfire_AuthenticateAES), code);
            }
            else
            {
                Run(Native.Desfire_AuthenticateISO(&address, Cid, keyNo, (int)keyType, k, &code, port),
                    nameof(Native.Desfire_AuthenticateISO), code);
            }
        }
        finally
        {
            Secret.Wipe(k, 24);
        }
        _ = size;
    }

    /// <summary>Selects an application (000000: the card level).</summary>
    /// <param name="aid">The 3-byte application ID.</param>
    public void SelectApplication(byte[] aid)
    {
        Check.Length(aid, 3, nameof(aid));
        byte address = _connection.Address, code = 0;
        fixed (byte* a = aid)
        {
            Run(Native.Desfire_SelectApplication(&address, Cid, a, &code, _connection.Open()), nameof(Native.Desfire_SelectApplication), code);
        }
    }

    /// <summary>Creates an application with DES keys.</summary>
    /// <param name="aid">The 3-byte application ID.</param>
    /// <param name="keySettings">The key settings byte.</param>
    /// <param name="keyCount">The number of keys, 1-14.</param>
    public void CreateApplication(byte[] aid, int keySettings, int keyCount)
    {
        Check.Length(aid, 3, nameof(aid));
        Check.Byte(keySettings, nameof(keySettings));
        Check.Range(keyCount, 1, 14, nameof(keyCount));
        byte address = _connection.Address, code = 0;
        fixed (byte* a = aid)
        {
            Run(Native.Desfire_CreateApplication(&address, Cid, a, keySettings, keyCount, &code, _connection.Open()),
                nameof(Native.Desfire_CreateApplication), code);
        }
    }

    /// <summary>Creates an application whose keys are of a given type (EV1).</summary>
    /// <param name="aid">The 3-byte application ID.</param>
    /// <param name="keySettings">The key settings byte.</param>
    /// <param name="keyCount">The number of keys, 1-14.</param>
    /// <param name="keyType">The type of its keys.</param>
    public void CreateApplication(byte[] aid, int keySettings, int keyCount, DesfireKeyType keyType)
    {
        Check.Length(aid, 3, nameof(aid));
        Check.Byte(keySettings, nameof(keySettings));
        Check.Range(keyCount, 1, 14, nameof(keyCount));
        CheckKeyType(keyType);
        byte address = _connection.Address, code = 0;
        fixed (byte* a = aid)
        {
            Run(Native.Desfire_CreateApplicationEx(&address, Cid, a, keySettings, keyCount, (int)keyType, -1, null, 0, &code,
                _connection.Open()), nameof(Native.Desfire_CreateApplicationEx), code);
        }
    }

    /// <summary>Deletes an application.</summary>
    /// <param name="aid">The 3-byte application ID.</param>
    public void DeleteApplication(byte[] aid)
    {
        Check.Length(aid, 3, nameof(aid));
        byte address = _connection.Address, code = 0;
        fixed (byte* a = aid)
        {
            Run(Native.Desfire_DeleteApplication(&address, Cid, a, &code, _connection.Open()), nameof(Native.Desfire_DeleteApplication), code);
        }
    }

    /// <summary>The IDs of the card's applications, 3 bytes each.</summary>
    public IReadOnlyList<byte[]> ApplicationIds()
    {
        byte address = _connection.Address, code = 0, count = 0;
        byte* data = stackalloc byte[ListSize];
        Run(Native.Desfire_GetApplicationIDs(&address, Cid, data, &count, &code, _connection.Open()),
            nameof(Native.Desfire_GetApplicationIDs), code);
        var ids = new List<byte[]>();
        for (int i = 0; i < Math.Min((int)count, ListSize / 3); i++)
        {
            ids.Add(new ReadOnlySpan<byte>(data + 3 * i, 3).ToArray());
        }
        return ids;
    }

    /// <summary>Erases every application of the card (after authentication with the card master key).</summary>
    public void FormatCard()
    {
        byte address = _connection.Address, code = 0;
        Run(Native.Desfire_FormatPICC(&address, Cid, &code, _connection.Open()), nameof(Native.Desfire_FormatPICC), code);
    }

    /// <summary>The file numbers of the selected application.</summary>
    public IReadOnlyList<int> FileIds()
    {
        byte address = _connection.Address, code = 0, count = 0;
        byte* data = stackalloc byte[FileListSize];
        Run(Native.Desfire_GetFileIDs(&address, Cid, data, &count, &code, _connection.Open()), nameof(Native.Desfire_GetFileIDs), code);
        var ids = new List<int>();
        for (int i = 0; i < Math.Min((int)count, FileListSize); i++)
        {
            ids.Add(data[i]);
        }
        return ids;
    }

    /// <summary>The 16-bit access rights of a file from its four key numbers (0-13, 0xE free, 0xF never).</summary>
    /// <param name="read">The read key.</param>
    /// <param name="write">The write key.</param>
    /// <param name="readWrite">The read-and-write key.</param>
    /// <param name="change">The key that changes the settings.</param>
    public static int AccessRights(int read, int write, int readWrite, int change) =>
        Check.Range(read, 0, 15, nameof(read)) << 12 | Check.Range(write, 0, 15, nameof(write)) << 8
        | Check.Range(readWrite, 0, 15, nameof(readWrite)) << 4 | Check.Range(change, 0, 15, nameof(change));

    /// <summary>Creates a standard (or backup) data file in the selected application.</summary>
    /// <param name="fileNo">The file number, 0-31.</param>
    /// <param name="size">Its size in bytes, 1-0xFFFFFF.</param>
    /// <param name="accessRights">Its access rights (<see cref="AccessRights"/>).</param>
    /// <param name="comm">How its data travel.</param>
    /// <param name="backup">true for a backup data file.</param>
    public void CreateDataFile(int fileNo, int size, int accessRights, CommMode comm = CommMode.Plain, bool backup = false)
    {
        Check.Range(fileNo, 0, 31, nameof(fileNo));
        Check.Range(size, 1, MaxThreeBytes, nameof(size));
        Check.Range(accessRights, 0, 0xFFFF, nameof(accessRights));
        int mode = (int)CheckComm(comm);
        byte address = _connection.Address, code = 0;
        byte* access = stackalloc byte[2] { (byte)(accessRights >> 8), (byte)accessRights };
        byte* sizeBytes = stackalloc byte[3] { (byte)(size >> 16), (byte)(size >> 8), (byte)size };
        int port = _connection.Open();
        if (backup)
        {
            Run(Native.Desfire_CreateBackupDataFile(&address, Cid, fileNo, mode, access, sizeBytes, &code, port),
                nameof(Native.Desfire_CreateBackupDataFile), code);
        }
        else
        {
            Run(Native.Desfire_CreateStdDataFile(&address, Cid, fileNo, mode, access, sizeBytes, &code, port),
                nameof(Native.Desfire_CreateStdDataFile), code);
        }
    }

    /// <summary>Deletes a file of the selected application.</summary>
    /// <param name="fileNo">The file number, 0-31.</param>
    public void DeleteFile(int fileNo)
    {
        Check.Range(fileNo, 0, 31, nameof(fileNo));
        byte address = _connection.Address, code = 0;
        Run(Native.Desfire_DeleteFile(&address, Cid, fileNo, &code, _connection.Open()), nameof(Native.Desfire_DeleteFile), code);
    }

    /// <summary>Reads a data file with the legacy command (at most 194 bytes in one call).</summary>
    /// <param name="fileNo">The file number, 0-15.</param>
    /// <param name="offset">The first byte, 0-0xFFFFFF.</param>
    /// <param name="length">The number of bytes, or 0 for the rest of the file.</param>
    public byte[] ReadData(int fileNo, int offset = 0, int length = 0)
    {
        Check.Range(fileNo, 0, 15, nameof(fileNo));
        Check.Range(offset, 0, MaxThreeBytes, nameof(offset));
        Check.Range(length, 0, MaxThreeBytes, nameof(length));
        byte address = _connection.Address, code = 0;
        byte* at = stackalloc byte[3] { (byte)(offset >> 16), (byte)(offset >> 8), (byte)offset };
        byte* count = stackalloc byte[3] { (byte)(length >> 16), (byte)(length >> 8), (byte)length };
        byte* data = stackalloc byte[ReadDataSize];
        Run(Native.Desfire_ReadData(&address, Cid, fileNo, at, count, data, &code, _connection.Open()), nameof(Native.Desfire_ReadData), code);
        int received = count[0] << 16 | count[1] << 8 | count[2];
        return new ReadOnlySpan<byte>(data, Math.Min(received, ReadDataSize)).ToArray();
    }

    /// <summary>Writes a data file with the legacy command.</summary>
    /// <param name="fileNo">The file number, 0-15.</param>
    /// <param name="data">1 byte or more.</param>
    /// <param name="offset">The first byte, 0-0xFFFFFF.</param>
    public void WriteData(int fileNo, byte[] data, int offset = 0)
    {
        Check.Range(fileNo, 0, 15, nameof(fileNo));
        Check.Length(data, 1, MaxThreeBytes, nameof(data));
        Check.Range(offset, 0, MaxThreeBytes, nameof(offset));
        byte address = _connection.Address, code = 0;
        byte* at = stackalloc byte[3] { (byte)(offset >> 16), (byte)(offset >> 8), (byte)offset };
        byte* count = stackalloc byte[3] { (byte)(data.Length >> 16), (byte)(data.Length >> 8), (byte)data.Length };
        fixed (byte* d = data)
        {
            Run(Native.Desfire_WriteData(&address, Cid, fileNo, at, count, d, &code, _connection.Open()), nameof(Native.Desfire_WriteData), code);
        }
    }

    /// <summary>Makes the changes of the transaction to backup, value and record files lasting.</summary>
    public void CommitTransaction()
    {
        byte address = _connection.Address, code = 0;
        Run(Native.Desfire_CommitTransaction(&address, Cid, &code, _connection.Open()), nameof(Native.Desfire_CommitTransaction), code);
    }

    /// <summary>Drops the changes of the transaction.</summary>
    public void AbortTransaction()
    {
        byte address = _connection.Address, code = 0;
        Run(Native.Desfire_AbortTransaction(&address, Cid, &code, _connection.Open()), nameof(Native.Desfire_AbortTransaction), code);
    }

    /// <summary>Changes a key with the legacy command.</summary>
    /// <param name="keyNo">The key number, 0-13 (0x0E for the card master key's settings).</param>
    /// <param name="newKey">16 bytes, or 8 for single DES.</param>
    /// <param name="oldKey">The key's present value; null for the key authenticated with.</param>
    public void ChangeKey(int keyNo, byte[] newKey, byte[]? oldKey = null)
    {
        Check.Range(keyNo, 0, 14, nameof(keyNo));
        Check.OneOf(newKey, 8, 16, nameof(newKey));
        if (oldKey is not null)
        {
            Check.OneOf(oldKey, 8, 16, nameof(oldKey));
        }
        byte address = _connection.Address, code = 0;
        byte* next = stackalloc byte[16];
        byte* old = stackalloc byte[16];
        try
        {
            Key16(newKey, next);
            if (oldKey is not null)
            {
                Key16(oldKey, old);
            }
            Run(Native.Desfire_ChangeKey(&address, Cid, keyNo, oldKey is null ? null : old, next, &code, _connection.Open()),
                nameof(Native.Desfire_ChangeKey), code);
        }
        finally
        {
            Secret.Wipe(next, 16);
            Secret.Wipe(old, 16);
        }
    }

    /// <summary>Changes a key in an EV1 session; at the card level the card master key may change type.</summary>
    /// <param name="keyNo">0-13.</param>
    /// <param name="keyType">The new key's type.</param>
    /// <param name="newKey">16 or 24 bytes by type (8 for single DES).</param>
    /// <param name="version">0-255, the key's version.</param>
    /// <param name="oldKey">The key's present value; null for the key the session was authenticated with.</param>
    public void ChangeKeyEx(int keyNo, DesfireKeyType keyType, byte[] newKey, int version = 0, byte[]? oldKey = null)
    {
        Check.Range(keyNo, 0, 13, nameof(keyNo));
        KeySize(newKey, keyType, nameof(newKey));
        if (oldKey is not null)
        {
            KeySize(oldKey, keyType, nameof(oldKey));
        }
        Check.Byte(version, nameof(version));
        byte address = _connection.Address, code = 0;
        byte* next = stackalloc byte[24];
        byte* old = stackalloc byte[24];
        try
        {
            KeyCopy(newKey, keyType, next);
            if (oldKey is not null)
            {
                KeyCopy(oldKey, keyType, old);
            }
            Run(Native.Desfire_ChangeKeyEx(&address, Cid, keyNo, (int)keyType, next, version, oldKey is null ? null : old, &code,
                _connection.Open()), nameof(Native.Desfire_ChangeKeyEx), code);
        }
        finally
        {
            Secret.Wipe(next, 24);
            Secret.Wipe(old, 24);
        }
    }

    /// <summary>A card's own key derived from a master key and what identifies the card, so that a host keeps
    /// only the master key. Sends nothing.</summary>
    /// <param name="keyType">The type of both keys.</param>
    /// <param name="masterKey">16 or 24 bytes by type (8 for a single-DES key).</param>
    /// <param name="input">The diversification input (UID, AID, system name): 1-31 bytes for AES, 1-15 for Triple DES.</param>
    /// <returns>The diversified key, as long as the master key (16 for an 8-byte one).</returns>
    public static byte[] DiversifyKey(DesfireKeyType keyType, byte[] masterKey, byte[] input)
    {
        int size = KeySize(masterKey, keyType, nameof(masterKey));
        Check.Length(input, 1, keyType == DesfireKeyType.Aes ? 31 : 15, nameof(input));
        Loader.Ensure();
        byte* master = stackalloc byte[24];
        byte[] key = new byte[size];
        try
        {
            KeyCopy(masterKey, keyType, master);
            fixed (byte* i = input, k = key)
            {
                Connection.Check(Native.Desfire_DiversifyKey((int)keyType, master, i, input.Length, k), nameof(Native.Desfire_DiversifyKey));
            }
        }
        finally
        {
            Secret.Wipe(master, 24);
        }
        return key;
    }

    /// <summary>The card's real 7-byte UID (in an EV1 session).</summary>
    public byte[] CardUid()
    {
        byte address = _connection.Address, code = 0;
        byte[] uid = new byte[7];
        fixed (byte* u = uid)
        {
            Run(Native.Desfire_GetCardUID(&address, Cid, u, &code, _connection.Open()), nameof(Native.Desfire_GetCardUID), code);
        }
        return uid;
    }

    /// <summary>The card's free memory in bytes.</summary>
    public int FreeMemory()
    {
        byte address = _connection.Address, code = 0;
        uint bytes = 0;
        Run(Native.Desfire_GetFreeMemory(&address, Cid, &bytes, &code, _connection.Open()), nameof(Native.Desfire_GetFreeMemory), code);
        return (int)bytes;
    }

    // The key's size for its type; an 8-byte single-DES key counts as the 16 bytes it is sent as.
    private static int KeySize(byte[]? key, DesfireKeyType keyType, string name)
    {
        CheckKeyType(keyType);
        if (keyType == DesfireKeyType.TripleDes2K)
        {
            Check.OneOf(key, 8, 16, name);
            return 16;
        }
        return Check.Length(key, keyType == DesfireKeyType.Aes ? 16 : 24, name).Length;
    }

    private static void KeyCopy(byte[] key, DesfireKeyType keyType, byte* to)
    {
        if (keyType == DesfireKeyType.TripleDes2K)
        {
            Key16(key, to);
            return;
        }
        for (int i = 0; i < key.Length; i++)
        {
            to[i] = key[i];
        }
    }

    // A single-DES key is sent as a two-key one with equal halves.
    private static void Key16(byte[] key, byte* to)
    {
        for (int i = 0; i < 16; i++)
        {
            to[i] = key[i % key.Length];
        }
    }

    private static void CheckKeyType(DesfireKeyType keyType)
    {
        if (keyType != DesfireKeyType.TripleDes2K && keyType != DesfireKeyType.TripleDes3K && keyType != DesfireKeyType.Aes)
        {
            throw new ArgumentOutOfRangeException(nameof(keyType), keyType, "not a key type");
        }
    }

    private static CommMode CheckComm(CommMode comm) =>
        comm == CommMode.Plain || comm == CommMode.Maced || comm == CommMode.Enciphered ? comm
            : throw new ArgumentOutOfRangeException(nameof(comm), comm, "not a communication mode");
}
