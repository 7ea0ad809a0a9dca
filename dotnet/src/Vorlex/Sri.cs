using System.Collections.Generic;

namespace Vorlex;

/// <summary>The SRI512 and SRI4K commands of a reader (<see cref="Reader.Sri"/>); switch to
/// <see cref="Mode.Iso14443B"/> first.</summary>
/// <remarks>A card's refusal throws <see cref="VorlexException"/> with status 0x11 and the code in
/// <see cref="VorlexException.ErrorCode"/>.</remarks>
public sealed unsafe class Sri
{
    private readonly Connection _connection;

    internal Sri(Connection connection) => _connection = connection;

    private static void Run(int result, string function, byte code) =>
        Connection.Check(result, function, code, Result.STATUS_SRI_CARD_ERROR, Family.Sri);

    /// <summary>Wakes the cards in the field; the one that answers gives its chip ID.</summary>
    /// <returns>The chip ID, 0-255.</returns>
    public int Initiate()
    {
        byte address = _connection.Address, chip = 0, code = 0;
        Run(Native.SRI512_4K_Initiate(&address, &chip, &code, _connection.Open()), nameof(Native.SRI512_4K_Initiate), code);
        return chip;
    }

    /// <summary>Finds the chip IDs of the cards in the field: initiate, then one round of the 16 slots.
    /// Cards that shared a slot are missing: call again, each round draws new chip IDs.</summary>
    /// <returns>The chip IDs found, in slot order.</returns>
    public IReadOnlyList<int> Anticollision()
    {
        var found = new List<int>();
        try
        {
            Initiate();
        }
        catch (VorlexException e) when (e.Result == (int)Result.STATUS_SRI_CARD_ERROR)
        {
            // several cards answered at once: the slots sort them out
        }
        for (int slot = 0; slot < 16; slot++)
        {
            byte address = _connection.Address, chip = 0, code = 0;
            int port = _connection.Open();
            int result = slot == 0 ? Native.SRI512_4K_PCall16(&address, &chip, &code, port)
                : Native.SRI512_4K_SlotMarker(&address, slot, &chip, &code, port);
            if (result == (int)Result.STATUS_SRI_CARD_ERROR)
            {
                continue; // nobody, or several cards, in this slot
            }
            Run(result, slot == 0 ? nameof(Native.SRI512_4K_PCall16) : nameof(Native.SRI512_4K_SlotMarker), code);
            found.Add(chip);
        }
        return found;
    }

    /// <summary>Selects the card with this chip ID.</summary>
    /// <param name="chipId">0-255.</param>
    public void Select(int chipId)
    {
        byte chip = (byte)Check.Byte(chipId, nameof(chipId));
        byte address = _connection.Address, code = 0;
        Run(Native.SRI512_4K_Select(&address, &chip, &code, _connection.Open()), nameof(Native.SRI512_4K_Select), code);
    }

    /// <summary>Reads a 4-byte block of the selected card.</summary>
    /// <param name="block">0-255.</param>
    public byte[] ReadBlock(int block)
    {
        Check.Byte(block, nameof(block));
        byte address = _connection.Address, code = 0;
        byte[] data = new byte[4];
        fixed (byte* d = data)
        {
            Run(Native.SRI512_4K_ReadBlock(&address, block, d, &code, _connection.Open()), nameof(Native.SRI512_4K_ReadBlock), code);
        }
        return data;
    }

    /// <summary>Writes a 4-byte block of the selected card.</summary>
    /// <param name="block">0-255.</param>
    /// <param name="data">4 bytes.</param>
    public void WriteBlock(int block, byte[] data)
    {
        Check.Byte(block, nameof(block));
        Check.Length(data, 4, nameof(data));
        byte address = _connection.Address;
        fixed (byte* d = data)
        {
            Connection.Check(Native.SRI512_4K_WriteBlock(&address, block, d, _connection.Open()), nameof(Native.SRI512_4K_WriteBlock));
        }
    }

    /// <summary>The selected card's 8-byte UID.</summary>
    public byte[] Uid()
    {
        byte address = _connection.Address, code = 0;
        byte[] uid = new byte[8];
        fixed (byte* u = uid)
        {
            Run(Native.SRI512_4K_GetUID(&address, u, &code, _connection.Open()), nameof(Native.SRI512_4K_GetUID), code);
        }
        return uid;
    }

    /// <summary>Sends the selected card to sleep until the field restarts.</summary>
    public void Completion()
    {
        byte address = _connection.Address;
        Connection.Check(Native.SRI512_4K_Completion(&address, _connection.Open()), nameof(Native.SRI512_4K_Completion));
    }
}
