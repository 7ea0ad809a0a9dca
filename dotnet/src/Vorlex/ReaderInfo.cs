namespace Vorlex;

/// <summary>What a reader tells about itself (GetReaderInformation).</summary>
public readonly struct ReaderInfo
{
    internal ReaderInfo(byte address, int version, byte readerType, int protocols, byte scanTime)
    {
        Address = address;
        Version = version;
        ReaderType = readerType;
        Protocols = protocols;
        ScanTime = scanTime;
    }

    /// <summary>The bus address the reader answered from.</summary>
    public byte Address { get; }

    /// <summary>The firmware version: the first information word, answer bytes 3-4 as a little-endian word.</summary>
    public int Version { get; }

    /// <summary>The reader's type byte.</summary>
    public byte ReaderType { get; }

    /// <summary>The set of protocols the reader supports: the second information word.</summary>
    public int Protocols { get; }

    /// <summary>The inventory scan time, in units of 100 ms.</summary>
    public byte ScanTime { get; }

    /// <summary>The fields as one line.</summary>
    public override string ToString() =>
        string.Format("address 0x{0:X2}, version 0x{1:X4}, type 0x{2:X2}, protocols 0x{3:X4}, scan time {4}",
            Address, Version, ReaderType, Protocols, ScanTime);
}
