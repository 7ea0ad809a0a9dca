using System;

namespace Vorlex;

/// <summary>The reads and writes of any length in every communication mode (EV1 sessions, and plain without one).</summary>
public sealed unsafe partial class Desfire
{
    /// <summary>Reads a data file in the given mode, over as many frames as the data need.</summary>
    /// <param name="fileNo">The file number, 0-31.</param>
    /// <param name="offset">The first byte, 0-0xFFFFFF.</param>
    /// <param name="length">The number of bytes, or 0 for the rest of the file (up to 65536).</param>
    /// <param name="comm">The file's communication mode.</param>
    public byte[] ReadDataEx(int fileNo, int offset = 0, int length = 0, CommMode comm = CommMode.Plain) =>
        ReadEx(false, fileNo, offset, length, comm);

    /// <summary>Reads records of a record file in the given mode.</summary>
    /// <param name="fileNo">The file number, 0-31.</param>
    /// <param name="offset">The first record, counted from the newest, 0-0xFFFFFF.</param>
    /// <param name="count">The number of records, or 0 for all of them.</param>
    /// <param name="comm">The file's communication mode.</param>
    public byte[] ReadRecordsEx(int fileNo, int offset = 0, int count = 0, CommMode comm = CommMode.Plain) =>
        ReadEx(true, fileNo, offset, count, comm);

    /// <summary>Writes a data file in the given mode, over as many frames as the data need.</summary>
    /// <param name="fileNo">The file number, 0-31.</param>
    /// <param name="data">1 byte or more.</param>
    /// <param name="offset">The first byte, 0-0xFFFFFF.</param>
    /// <param name="comm">The file's communication mode.</param>
    public void WriteDataEx(int fileNo, byte[] data, int offset = 0, CommMode comm = CommMode.Plain) =>
        WriteEx(false, fileNo, data, offset, comm);

    /// <summary>Adds a record to a record file in the given mode; it lasts at <see cref="CommitTransaction"/>.</summary>
    /// <param name="fileNo">The file number, 0-31.</param>
    /// <param name="data">The record, or part of it from offset on.</param>
    /// <param name="offset">The first byte within the record.</param>
    /// <param name="comm">The file's communication mode.</param>
    public void WriteRecordEx(int fileNo, byte[] data, int offset = 0, CommMode comm = CommMode.Plain) =>
        WriteEx(true, fileNo, data, offset, comm);

    /// <summary>Reads a value file in the given mode.</summary>
    /// <param name="fileNo">The file number, 0-31.</param>
    /// <param name="comm">The file's communication mode.</param>
    public int GetValueEx(int fileNo, CommMode comm = CommMode.Plain)
    {
        Check.Range(fileNo, 0, 31, nameof(fileNo));
        int mode = (int)CheckComm(comm);
        byte address = _connection.Address, code = 0;
        int value = 0;
        Run(Native.Desfire_GetValueEx(&address, Cid, fileNo, mode, &value, &code, _connection.Open()), nameof(Native.Desfire_GetValueEx), code);
        return value;
    }

    /// <summary>Adds to a value file; it lasts at <see cref="CommitTransaction"/>.</summary>
    /// <param name="fileNo">The file number, 0-31.</param>
    /// <param name="amount">The amount, 0 or more.</param>
    /// <param name="comm">The file's communication mode.</param>
    public void CreditEx(int fileNo, int amount, CommMode comm = CommMode.Plain) => ValueEx(0, fileNo, amount, comm);

    /// <summary>Subtracts from a value file; it lasts at <see cref="CommitTransaction"/>.</summary>
    /// <param name="fileNo">The file number, 0-31.</param>
    /// <param name="amount">The amount, 0 or more.</param>
    /// <param name="comm">The file's communication mode.</param>
    public void DebitEx(int fileNo, int amount, CommMode comm = CommMode.Plain) => ValueEx(1, fileNo, amount, comm);

    /// <summary>Adds a limited credit to a value file; it lasts at <see cref="CommitTransaction"/>.</summary>
    /// <param name="fileNo">The file number, 0-31.</param>
    /// <param name="amount">The amount, 0 or more.</param>
    /// <param name="comm">The file's communication mode.</param>
    public void LimitedCreditEx(int fileNo, int amount, CommMode comm = CommMode.Plain) => ValueEx(2, fileNo, amount, comm);

    private void ValueEx(int operation, int fileNo, int amount, CommMode comm)
    {
        Check.Range(fileNo, 0, 31, nameof(fileNo));
        Check.Range(amount, 0, int.MaxValue, nameof(amount));
        int mode = (int)CheckComm(comm);
        byte address = _connection.Address, code = 0;
        int port = _connection.Open();
        (int result, string function) = operation switch
        {
            0 => (Native.Desfire_CreditEx(&address, Cid, fileNo, mode, amount, &code, port), nameof(Native.Desfire_CreditEx)),
            1 => (Native.Desfire_DebitEx(&address, Cid, fileNo, mode, amount, &code, port), nameof(Native.Desfire_DebitEx)),
            _ => (Native.Desfire_LimitedCreditEx(&address, Cid, fileNo, mode, amount, &code, port), nameof(Native.Desfire_LimitedCreditEx)),
        };
        Run(result, function, code);
    }

    private byte[] ReadEx(bool records, int fileNo, int offset, int length, CommMode comm)
    {
        Check.Range(fileNo, 0, 31, nameof(fileNo));
        Check.Range(offset, 0, MaxThreeBytes, nameof(offset));
        Check.Range(length, 0, MaxThreeBytes, records ? "count" : nameof(length));
        int mode = (int)CheckComm(comm);
        int room = records || length == 0 ? WholeReadRoom : length;
        byte[] data = new byte[room];
        byte address = _connection.Address, code = 0;
        uint received = 0;
        fixed (byte* d = data)
        {
            int port = _connection.Open();
            if (records)
            {
                Run(Native.Desfire_ReadRecordsEx(&address, Cid, fileNo, mode, (uint)offset, (uint)length, d, (uint)room, &received, &code, port),
                    nameof(Native.Desfire_ReadRecordsEx), code);
            }
            else
            {
                Run(Native.Desfire_ReadDataEx(&address, Cid, fileNo, mode, (uint)offset, (uint)length, d, (uint)room, &received, &code, port),
                    nameof(Native.Desfire_ReadDataEx), code);
            }
        }
        if (received == room)
        {
            return data;
        }
        byte[] exact = new byte[Math.Min((int)received, room)];
        Array.Copy(data, exact, exact.Length);
        return exact;
    }

    private void WriteEx(bool record, int fileNo, byte[] data, int offset, CommMode comm)
    {
        Check.Range(fileNo, 0, 31, nameof(fileNo));
        Check.Length(data, 1, MaxThreeBytes, nameof(data));
        Check.Range(offset, 0, MaxThreeBytes, nameof(offset));
        int mode = (int)CheckComm(comm);
        byte address = _connection.Address, code = 0;
        fixed (byte* d = data)
        {
            int port = _connection.Open();
            if (record)
            {
                Run(Native.Desfire_WriteRecordEx(&address, Cid, fileNo, mode, (uint)offset, (uint)data.Length, d, &code, port),
                    nameof(Native.Desfire_WriteRecordEx), code);
            }
            else
            {
                Run(Native.Desfire_WriteDataEx(&address, Cid, fileNo, mode, (uint)offset, (uint)data.Length, d, &code, port),
                    nameof(Native.Desfire_WriteDataEx), code);
            }
        }
    }
}
