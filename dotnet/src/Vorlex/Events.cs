using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Threading;
using System.Threading.Tasks;

namespace Vorlex;

/// <summary>The card events as an asynchronous stream.</summary>
public sealed partial class Reader
{
    /// <summary>The card events as an asynchronous stream, on a monitor of their own that ends with the
    /// enumeration (the reader must have no other monitor meanwhile).</summary>
    /// <param name="cancellationToken">Ends the stream (within a tenth of a second) without an exception.</param>
    /// <param name="families">The families to poll.</param>
    /// <param name="intervalMs">The pause between two rounds, 0-3600000 ms.</param>
    /// <param name="missesToLeave">The rounds in a row a card must miss to have left, 1-1000.</param>
    public async IAsyncEnumerable<CardEvent> Events([EnumeratorCancellation] CancellationToken cancellationToken = default,
        CardWatch families = CardWatch.All, int intervalMs = 200, int missesToLeave = 2)
    {
        CheckMonitorArguments(families, intervalMs, missesToLeave);
        int port = _connection.Open();
        StartQueue(port, families, intervalMs, missesToLeave);
        try
        {
            while (!cancellationToken.IsCancellationRequested)
            {
                CardEvent? next = await Task.Run(() => Wait(port), CancellationToken.None).ConfigureAwait(false);
                if (next is not null)
                {
                    yield return next;
                }
            }
        }
        finally
        {
            StopQueue(port);
        }
    }
}
