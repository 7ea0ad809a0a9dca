using System;

namespace Vorlex;

/// <summary>A library call returned a result other than success.</summary>
public sealed class VorlexException : Exception
{
    internal VorlexException(int result, string? function, int? status, int? errorCode, Family? family,
        Family? statusFamily, string? reason, int? systemError)
        : base(Describe(result, function, status, errorCode, family, statusFamily, reason))
    {
        Result = result;
        Function = function;
        Status = status;
        ErrorCode = errorCode;
        Family = family;
        Reason = reason;
        SystemError = systemError;
        Name = Texts.Name(result);
        Text = Texts.Of(result, errorCode, family, statusFamily, reason);
    }

    /// <summary>The value the function returned: one of <see cref="Vorlex.Result"/>, or a card's status
    /// passed through (DESFire).</summary>
    public int Result { get; }

    /// <summary>The library's name of the result ("RESULT_COMM_ERROR", "STATUS_NO_CARD"), or
    /// "STATUS_0xNN" for a card's status the library does not name.</summary>
    public string Name { get; }

    /// <summary>What the result means, as the library's GetResultText says it, with the card's error code
    /// and its meaning when one came, and the reason of a failed open.</summary>
    public string Text { get; }

    /// <summary>The reader's or card's status when the result is one (a refusal), else null (a failure of
    /// the library itself: no answer, a bad argument, a closed port).</summary>
    public int? Status { get; }

    /// <summary>The card's error code that came with the family's error status (ISO15693 0x0F, ISO14443A
    /// 0x10, SRI 0x11, ISO14443B 0x1B), else null.</summary>
    public int? ErrorCode { get; }

    /// <summary>The family whose code <see cref="ErrorCode"/> is, else null.</summary>
    public Family? Family { get; }

    /// <summary>The library function that returned the result.</summary>
    public string? Function { get; }

    /// <summary>For a failed open: why it failed, as GetLastSystemError tells it; else null.</summary>
    public string? Reason { get; }

    /// <summary>For a failed open: the operating system's error number behind it (0 when it was not the
    /// system's); else null.</summary>
    public int? SystemError { get; }

    private static string Describe(int result, string? function, int? status, int? errorCode, Family? family,
        Family? statusFamily, string? reason)
    {
        string text = string.Format("{0} (0x{1:X2}: {2})", Texts.Name(result), result,
            Texts.Of(result, errorCode, family, statusFamily, reason));
        return function is null ? text : function + ": " + text;
    }
}
