using System;
using System.Runtime.InteropServices;

namespace Vorlex;

/// <summary>Names and texts of results, from the header's list and the library itself.</summary>
public static unsafe class Texts
{
    /// <summary>The library's name of a result, or "STATUS_0xNN" for a value it does not name.</summary>
    /// <param name="result">A value a library function returned.</param>
    public static string Name(int result) =>
        Enum.IsDefined(typeof(Result), result) ? ((Result)result).ToString() : string.Format("STATUS_0x{0:X2}", result);

    /// <summary>What a result means: the library's GetResultText.</summary>
    /// <param name="result">A value a library function returned.</param>
    public static string ResultText(int result)
    {
        Loader.Ensure();
        return FromC(Native.GetResultText(result));
    }

    /// <summary>What a card's error code or status of a family means: the library's GetStatusText.</summary>
    /// <param name="family">The family the code belongs to.</param>
    /// <param name="code">The code.</param>
    public static string StatusText(Family family, int code)
    {
        Loader.Ensure();
        return FromC(Native.GetStatusText((int)family, code));
    }

    /// <summary>The version of the native library loaded ("MAJOR.MINOR.PATCH").</summary>
    public static string LibraryVersion
    {
        get
        {
            Loader.Ensure();
            return FromC(Native.GetLibraryVersion());
        }
    }

    internal static string Of(int result, int? errorCode, Family? family, Family? statusFamily, string? reason)
    {
        string text = statusFamily is Family f && !Enum.IsDefined(typeof(Result), result) && errorCode is null
            ? StatusText(f, result) // a card's status passed through
            : ResultText(result);
        if (errorCode is int code)
        {
            text += string.Format("; error code 0x{0:X2}", code);
            if (family is Family codeFamily)
            {
                text += ": " + StatusText(codeFamily, code);
            }
        }
        if (!string.IsNullOrEmpty(reason))
        {
            text += " (" + reason + ")";
        }
        return text;
    }

    internal static string FromC(byte* text)
    {
        if (text == null)
        {
            return string.Empty;
        }
        int length = 0;
        while (text[length] != 0)
        {
            length++;
        }
        return System.Text.Encoding.UTF8.GetString(text, length);
    }
}
