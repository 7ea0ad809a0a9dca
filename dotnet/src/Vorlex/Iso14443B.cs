namespace Vorlex;

/// <summary>A type B card's answer to a request (ATQB).</summary>
public sealed class TypeBCard
{
    internal TypeBCard(byte[] pupi, byte[] applicationData, byte[] protocolInfo)
    {
        Pupi = pupi;
        ApplicationData = applicationData;
        ProtocolInfo = protocolInfo;
    }

    /// <summary>The PUPI, 4 bytes: the card's identifier for <see cref="Iso14443B.Select"/> and <see cref="Iso14443B.Halt"/>.</summary>
    public byte[] Pupi { get; }

    /// <summary>The application data, 4 bytes (byte 0 the AFI).</summary>
    public byte[] ApplicationData { get; }

    /// <summary>The protocol information, 3 bytes.</summary>
    public byte[] ProtocolInfo { get; }
}

/// <summary>The ISO14443B commands of a reader (<see cref="Reader.Iso14443B"/>); switch to
/// <see cref="Mode.Iso14443B"/> first.</summary>
/// <remarks>A card's refusal throws <see cref="VorlexException"/> with status 0x1B and the code in
/// <see cref="VorlexException.ErrorCode"/> (0x01: no card answered).</remarks>
public sealed unsafe class Iso14443B
{
    private const int MaxData = 246;
    private readonly Connection _connection;

    internal Iso14443B(Connection connection) => _connection = connection;

    private static void Run(int result, string function, byte code) =>
        Connection.Check(result, function, code, Result.STATUS_ISO14443B_CARD_ERROR, Family.Iso14443B);

    /// <summary>REQB (WUPB with <paramref name="wake"/>) to the cards of an AFI over 2^slots slots; the card in slot 0 answers.</summary>
    /// <param name="afi">The application family, 0-255 (0: all).</param>
    /// <param name="slots">0-4.</param>
    /// <param name="wake">true: halted cards answer too.</param>
    public TypeBCard Request(int afi = 0, int slots = 0, bool wake = false) => Atqb(false, afi, slots, wake);

    /// <summary>The reader walks the slots and answers the ATQB of the first card alone in its slot.</summary>
    /// <param name="afi">The application family, 0-255 (0: all).</param>
    /// <param name="slots">0-4.</param>
    /// <param name="wake">true: halted cards answer too.</param>
    public TypeBCard Anticollision(int afi = 0, int slots = 4, bool wake = false) => Atqb(true, afi, slots, wake);

    /// <summary>ATTRIB: activates the card with this PUPI and gives it a card identifier.</summary>
    /// <param name="pupi">4 bytes, as a request returned them.</param>
    /// <param name="cid">0-15.</param>
    /// <returns>The CID the card answered with (0 when it takes none).</returns>
    public int Select(byte[] pupi, int cid = 0)
    {
        Check.Length(pupi, 4, nameof(pupi));
        Check.Range(cid, 0, 15, nameof(cid));
        byte address = _connection.Address, code = 0, cidOut = 0, mbli = 0;
        fixed (byte* p = pupi)
        {
            Run(Native.ISO14443BSelect(&address, p, 0, 0, 0x01, cid, 0, &cidOut, &mbli, &code, _connection.Open()),
                nameof(Native.ISO14443BSelect), code);
        }
        return cidOut;
    }

    /// <summary>HLTB: the card with this PUPI answers only a wake-up from then on.</summary>
    /// <param name="pupi">4 bytes.</param>
    public void Halt(byte[] pupi)
    {
        Check.Length(pupi, 4, nameof(pupi));
        byte address = _connection.Address, code = 0;
        fixed (byte* p = pupi)
        {
            Run(Native.ISO14443BHalt(&address, p, &code, _connection.Open()), nameof(Native.ISO14443BHalt), code);
        }
    }

    /// <summary>Hands data to the active card as it is and returns the first bytes of its answer.</summary>
    /// <param name="data">0-246 bytes.</param>
    /// <param name="responseLength">0-255: how many answer bytes to return (zeros where the answer is shorter).</param>
    public byte[] Transceive(byte[] data, int responseLength)
    {
        Check.Length(data, 0, MaxData, nameof(data));
        Check.Byte(responseLength, nameof(responseLength));
        byte address = _connection.Address, code = 0;
        byte[] response = new byte[responseLength];
        byte* room = stackalloc byte[256];
        fixed (byte* d = data)
        {
            Run(Native.ISO14443BTransparentCmd(&address, 0, 0, data.Length, responseLength, data.Length > 0 ? d : null, room,
                &code, _connection.Open()), nameof(Native.ISO14443BTransparentCmd), code);
        }
        new System.ReadOnlySpan<byte>(room, responseLength).CopyTo(response);
        return response;
    }

    private TypeBCard Atqb(bool anticollision, int afi, int slots, bool wake)
    {
        Check.Byte(afi, nameof(afi));
        Check.Range(slots, 0, 4, nameof(slots));
        int param = (wake ? 0x08 : 0) | slots;
        byte address = _connection.Address, code = 0;
        byte[] pupi = new byte[4], app = new byte[4], prot = new byte[3];
        fixed (byte* p = pupi, a = app, i = prot)
        {
            int port = _connection.Open();
            if (anticollision)
            {
                Run(Native.ISO14443BAnticoll(&address, afi, param, p, a, i, &code, port), nameof(Native.ISO14443BAnticoll), code);
            }
            else
            {
                Run(Native.ISO14443BRequest(&address, afi, param, p, a, i, &code, port), nameof(Native.ISO14443BRequest), code);
            }
        }
        return new TypeBCard(pupi, app, prot);
    }
}
