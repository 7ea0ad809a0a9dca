namespace Vorlex;

/// <summary>The reader's protocol modes; the value is the reader-control state byte that selects it.</summary>
public enum Mode
{
    /// <summary>ISO14443 type A: Mifare, Ultralight, ISO14443-4 and DESFire cards.</summary>
    Iso14443A = 0x05,
    /// <summary>ISO15693 tags.</summary>
    Iso15693 = 0x06,
    /// <summary>ISO14443 type B, also the mode of SRI512 and SRI4K cards.</summary>
    Iso14443B = 0x09,
    /// <summary>ICODE UID tags.</summary>
    IcodeUid = 0x0A,
    /// <summary>Standby: the field off until another mode is chosen.</summary>
    Standby = 0x0C,
    /// <summary>ISO18000-3 mode 3.</summary>
    Iso18000_3M3 = 0x0D,
}
