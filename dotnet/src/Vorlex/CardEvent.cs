using System;

namespace Vorlex;

/// <summary>The families a card monitor polls.</summary>
[Flags]
public enum CardWatch
{
    /// <summary>ISO15693 tags.</summary>
    Iso15693 = Native.VorlexWatchFamily.VORLEX_WATCH_ISO15693,
    /// <summary>ISO14443A cards.</summary>
    Iso14443A = Native.VorlexWatchFamily.VORLEX_WATCH_ISO14443A,
    /// <summary>ISO14443B cards.</summary>
    Iso14443B = Native.VorlexWatchFamily.VORLEX_WATCH_ISO14443B,
    /// <summary>SRI512 and SRI4K cards.</summary>
    Sri = Native.VorlexWatchFamily.VORLEX_WATCH_SRI,
    /// <summary>ICODE UID tags.</summary>
    IcodeUid = Native.VorlexWatchFamily.VORLEX_WATCH_ICODE_UID,
    /// <summary>ISO18000-3 mode 3 tags.</summary>
    Iso18000_3 = Native.VorlexWatchFamily.VORLEX_WATCH_ISO18000_3,
    /// <summary>Every family.</summary>
    All = Native.VorlexWatchFamily.VORLEX_WATCH_ALL,
}

/// <summary>What a card event says.</summary>
public enum CardEventKind
{
    /// <summary>A card answered that was not in the field.</summary>
    Arrived = Native.VorlexEventKind.VORLEX_EVENT_ARRIVED,
    /// <summary>A card stopped answering, or the reader was lost.</summary>
    Left = Native.VorlexEventKind.VORLEX_EVENT_LEFT,
    /// <summary>Polling failed as a dead link fails; <see cref="CardEvent.Result"/> says how.</summary>
    ReaderLost = Native.VorlexEventKind.VORLEX_EVENT_READER_LOST,
    /// <summary>The connection was opened again and the reader answered.</summary>
    ReaderBack = Native.VorlexEventKind.VORLEX_EVENT_READER_BACK,
    /// <summary>The library's queue was full: <see cref="CardEvent.Dropped"/> events were lost here.</summary>
    Overflow = Native.VorlexEventKind.VORLEX_EVENT_OVERFLOW,
}

/// <summary>One event of a reader's card monitor.</summary>
public sealed class CardEvent : EventArgs
{
    internal unsafe CardEvent(VorlexCardEvent* e)
    {
        Kind = (CardEventKind)e->Kind;
        Sequence = e->Sequence;
        Time = e->Time;
        Family = (CardWatch)e->Family;
        Uid = new ReadOnlySpan<byte>(e->Uid, Math.Min(Math.Max(e->UidLen, 0), 12)).ToArray();
        Info = new ReadOnlySpan<byte>(e->Info, Math.Min(Math.Max(e->InfoLen, 0), 32)).ToArray();
        Result = e->Result;
        Dropped = e->Dropped;
    }

    /// <summary>What happened.</summary>
    public CardEventKind Kind { get; }

    /// <summary>1, 2, 3, ... per monitor, never a gap: lost events come as one <see cref="CardEventKind.Overflow"/>.</summary>
    public uint Sequence { get; }

    /// <summary>The library's millisecond clock (monotonic, wrapping at 2^32) when it was seen.</summary>
    public uint Time { get; }

    /// <summary>The card's family; none for reader events and overflows.</summary>
    public CardWatch Family { get; }

    /// <summary>The card's UID in the order its family's commands take it (ISO15693: least significant
    /// byte first); empty for reader events.</summary>
    public byte[] Uid { get; }

    /// <summary>The UID as other RFID tools show it: ISO15693 and SRI most significant byte first, the
    /// others in the order the card sends it.</summary>
    public string UidText => Family == CardWatch.Iso15693 || Family == CardWatch.Sri ? Hex.Reversed(Uid) : Hex.Of(Uid);

    /// <summary>What identifies the card beyond its UID (ISO15693: the DSFID; ISO14443A: ATQA and SAK; ...).</summary>
    public byte[] Info { get; }

    /// <summary>For <see cref="CardEventKind.ReaderLost"/>: the result that ended the polling; else 0.</summary>
    public int Result { get; }

    /// <summary>For <see cref="CardEventKind.Overflow"/>: how many events were lost; else 0.</summary>
    public uint Dropped { get; }

    /// <summary>The kind, the family and the UID.</summary>
    public override string ToString() => string.Format("#{0} {1} {2} {3}", Sequence, Kind, Family, UidText).TrimEnd();
}
