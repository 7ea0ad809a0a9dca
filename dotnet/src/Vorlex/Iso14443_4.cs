using System;
using System.Collections.Generic;

namespace Vorlex;

/// <summary>A card's answer to an APDU.</summary>
public sealed class ApduResponse
{
    internal ApduResponse(byte[] data, int sw)
    {
        Data = data;
        Sw = sw;
    }

    /// <summary>The answer's data, without the status word.</summary>
    public byte[] Data { get; }

    /// <summary>The status word SW1 SW2 (0x9000: success).</summary>
    public int Sw { get; }

    /// <summary>True for status word 0x9000.</summary>
    public bool Ok => Sw == 0x9000;
}

/// <summary>The ISO14443-4 commands of a reader (<see cref="Reader.Iso14443_4"/>): APDUs to an activated
/// processor card, after <see cref="Rats"/>.</summary>
/// <remarks>An exchange that fails throws <see cref="VorlexException"/> (0x10 with the reader's code: the card
/// stayed silent; RESULT_BAD_RESPONSE for a block that breaks the protocol). The APDU's own status word is no
/// error: it comes back in <see cref="ApduResponse.Sw"/>.</remarks>
public sealed unsafe class Iso14443_4
{
    private const int Option1 = 0xCF, Option2 = 0x0F; // the reader's options for ISO14443-4 blocks
    private const int ResponseSize = 251;
    private const int MaxBlock = 246;                  // what the channel carries in one request
    private const int MaxWaits = 200;                  // waiting-time requests answered in a row
    private const byte Chaining = 0x10, CidFollows = 0x08;
    private static readonly int[] FrameSizes = { 16, 24, 32, 40, 48, 64, 96, 128, 256 };
    private readonly Connection _connection;
    private readonly object _gate = new object();
    private int _block;
    private int _cardFrame = 16;

    internal Iso14443_4(Connection connection) => _connection = connection;

    /// <summary>The card identifier every block carries; set by <see cref="Rats"/>.</summary>
    public int Cid { get; private set; }

    /// <summary>Sends the RATS that starts the protocol and keeps the card identifier for the blocks that follow.</summary>
    /// <param name="cid">The card identifier, 0-14.</param>
    /// <param name="fsdi">The largest block the reader takes, as its code 0-8; 7 (128 bytes) fits the reader's channel.</param>
    /// <returns>The ATS as the card sent it.</returns>
    public byte[] Rats(int cid = 0, int fsdi = 7)
    {
        Check.Range(cid, 0, 14, nameof(cid));
        Check.Range(fsdi, 0, 8, nameof(fsdi));
        lock (_gate)
        {
            byte[] ats = Exchange(new byte[] { 0xE0, (byte)(fsdi << 4 | cid) });
            Cid = cid;
            _block = 0;
            _cardFrame = ats.Length > 1 ? FrameSizes[Math.Min(ats[1] & 0x0F, 8)] : 16;
            return ats;
        }
    }

    /// <summary>Sends one APDU and returns the card's answer, whatever its status word.</summary>
    /// <param name="apdu">The command APDU (CLA INS P1 P2 [Lc data] [Le]), 4-65544 bytes.</param>
    public ApduResponse Transceive(byte[] apdu)
    {
        Check.Length(apdu, 4, 65544, nameof(apdu));
        lock (_gate)
        {
            int room = Math.Min(_cardFrame, MaxBlock + 2) - 4; // control byte, CID, CRC_A
            byte[] answer = Array.Empty<byte>();
            for (int at = 0; at < apdu.Length; at += room)
            {
                int length = Math.Min(room, apdu.Length - at);
                bool last = at + length == apdu.Length;
                byte[] block = new byte[2 + length];
                block[0] = Pcb(0x02 | (last ? 0 : Chaining));
                block[1] = (byte)Cid;
                Array.Copy(apdu, at, block, 2, length);
                answer = AnswerWaits(Exchange(block));
                if (!last)
                {
                    if (answer.Length == 0 || (answer[0] & 0xE6) != 0xA2)
                    {
                        throw BadResponse(); // R(ACK) expected for a chained block
                    }
                    _block ^= 1;
                }
            }
            var data = new List<byte>();
            while (true)
            {
                if (answer.Length == 0 || (answer[0] & 0xE2) != 0x02)
                {
                    throw BadResponse(); // an I-block expected
                }
                int start = (answer[0] & CidFollows) != 0 ? 2 : 1;
                for (int i = start; i < answer.Length; i++)
                {
                    data.Add(answer[i]);
                }
                _block ^= 1;
                if ((answer[0] & Chaining) == 0)
                {
                    break;
                }
                answer = AnswerWaits(Exchange(new[] { Pcb(0xA2), (byte)Cid }));
            }
            if (data.Count < 2)
            {
                throw BadResponse();
            }
            byte[] body = data.GetRange(0, data.Count - 2).ToArray();
            return new ApduResponse(body, data[data.Count - 2] << 8 | data[data.Count - 1]);
        }
    }

    private byte Pcb(int baseByte) => (byte)(baseByte | _block | CidFollows);

    private byte[] AnswerWaits(byte[] answer)
    {
        for (int i = 0; i < MaxWaits; i++)
        {
            if (answer.Length == 0 || (answer[0] & 0xF7) != 0xF2)
            {
                return answer;
            }
            answer = Exchange(answer); // S(WTX): the card's block sent back grants the time
        }
        throw BadResponse();
    }

    private byte[] Exchange(byte[] block)
    {
        byte address = _connection.Address, code = 0, length = ResponseSize;
        byte* response = stackalloc byte[ResponseSize];
        fixed (byte* b = block)
        {
            Connection.Check(Native.ISO14443ATransparentCmd(&address, Option1, Option2, block.Length, &length, b, response,
                &code, _connection.Open()), nameof(Native.ISO14443ATransparentCmd), code, Result.STATUS_ISO14443A_CARD_ERROR,
                Family.Iso14443A);
        }
        return new ReadOnlySpan<byte>(response, Math.Min((int)length, ResponseSize)).ToArray();
    }

    private static VorlexException BadResponse() =>
        Connection.Failure((int)Result.RESULT_BAD_RESPONSE, nameof(Native.ISO14443ATransparentCmd));
}
