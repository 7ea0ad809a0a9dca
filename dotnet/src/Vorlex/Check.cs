using System;

namespace Vorlex;

/// <summary>Argument checks made before anything is sent.</summary>
internal static class Check
{
    internal static int Range(int value, int low, int high, string name)
    {
        if (value < low || value > high)
        {
            throw new ArgumentOutOfRangeException(name, value, string.Format("must be {0}-{1}", low, high));
        }
        return value;
    }

    internal static int Byte(int value, string name) => Range(value, 0, 255, name);

    internal static byte[] Length(byte[]? data, int length, string name)
    {
        if (data is null)
        {
            throw new ArgumentNullException(name);
        }
        if (data.Length != length)
        {
            throw new ArgumentOutOfRangeException(name, data.Length, string.Format("must be {0} bytes", length));
        }
        return data;
    }

    internal static byte[] Length(byte[]? data, int low, int high, string name)
    {
        if (data is null)
        {
            throw new ArgumentNullException(name);
        }
        if (data.Length < low || data.Length > high)
        {
            throw new ArgumentOutOfRangeException(name, data.Length, string.Format("must be {0}-{1} bytes", low, high));
        }
        return data;
    }

    internal static byte[] OneOf(byte[]? data, int first, int second, string name)
    {
        if (data is null)
        {
            throw new ArgumentNullException(name);
        }
        if (data.Length != first && data.Length != second)
        {
            throw new ArgumentOutOfRangeException(name, data.Length, string.Format("must be {0} or {1} bytes", first, second));
        }
        return data;
    }
}

/// <summary>Clears the copies of keys the wrapper makes.</summary>
internal static unsafe class Secret
{
    internal static void Wipe(byte* buffer, int length)
    {
        // Volatile writes: the clearing of a buffer nobody reads again must not be optimised away.
        for (int i = 0; i < length; i++)
        {
            System.Threading.Volatile.Write(ref buffer[i], 0);
        }
    }
}
