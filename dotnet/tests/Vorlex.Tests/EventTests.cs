using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Xunit;

namespace Vorlex.Tests;

/// <summary>Cards put into the emulator's field and taken out while a monitor watches.</summary>
public class EventTests
{
    private static readonly object OneTag = new { cards = new object[] { new { kind = "iso15693", uid = "01 02 03 04 05 06 07 E0" } } };
    private const string Ultralight = "04 11 22 33 44 55 66";

    [Fact]
    public async Task The_stream_gives_arrivals_and_departures_in_order_and_ends_when_cancelled()
    {
        using Emulator sim = Emulator.Controlled(OneTag);
        using Reader reader = sim.Open();
        using var stop = new CancellationTokenSource(TimeSpan.FromSeconds(60)); // a bound, not a timing
        var seen = new List<CardEvent>();
        var steps = new Queue<Action>(new Action[]
        {
            () => sim.Control("add {\"kind\": \"mifare_ultralight\", \"uid\": \"" + Ultralight + "\"}"),
            () => sim.Control("remove " + Ultralight),
            () => sim.Control("remove 01 02 03 04 05 06 07 E0"),
            () => stop.Cancel(),
        });
        await foreach (CardEvent e in reader.Events(stop.Token, intervalMs: 0))
        {
            seen.Add(e);
            steps.Dequeue()();
        }
        Assert.Equal(new[] { "Arrived Iso15693 E0 07 06 05 04 03 02 01", "Arrived Iso14443A " + Ultralight,
                "Left Iso14443A " + Ultralight, "Left Iso15693 E0 07 06 05 04 03 02 01" },
            seen.Select(e => $"{e.Kind} {e.Family} {e.UidText}"));
        Assert.Equal(new uint[] { 1, 2, 3, 4 }, seen.Select(e => e.Sequence));
        Assert.Equal(H.X("01 02 03 04 05 06 07 E0"), seen[0].Uid);
        // The stream's monitor ended with it: the reader takes another, which sees the tag come back.
        sim.Control("add {\"kind\": \"iso15693\", \"uid\": \"01 02 03 04 05 06 07 E0\"}");
        CardEvent? again = null;
        await foreach (CardEvent e in reader.Events(new CancellationTokenSource(TimeSpan.FromSeconds(60)).Token, CardWatch.Iso15693))
        {
            again = e;
            break;
        }
        Assert.Equal((CardEventKind.Arrived, 1u), (again!.Kind, again.Sequence));
    }

    [Fact]
    public void The_events_follow_a_reader_lost_and_back_and_a_handler_may_send_commands()
    {
        using Emulator sim = Emulator.Controlled(OneTag);
        using Reader reader = sim.Open();
        var kinds = new BlockingCollection<string>();
        int infoInHandler = 0, delivered = 0; // handlers run one at a time, on the monitor's thread
        void Record(object? sender, CardEvent e)
        {
            kinds.Add(e.Kind.ToString());
            if (e.Kind == CardEventKind.Arrived && ++delivered == 1)
            {
                infoInHandler = ((Reader)sender!).Info().ReaderType; // a command from the monitor's thread
                sim.Control("vanish");
            }
            else if (e.Kind == CardEventKind.ReaderLost)
            {
                Assert.Equal((int)Result.RESULT_COMM_ERROR, e.Result);
                sim.Control("back");
            }
        }
        reader.CardArrived += Record;
        reader.CardLeft += Record;
        reader.ReaderLost += Record;
        reader.ReaderBack += Record;
        reader.HandlerFailed += (_, e) => kinds.Add("failed: " + e);
        reader.StartMonitor(CardWatch.Iso15693, intervalMs: 10, missesToLeave: 1);
        Assert.Equal(Result.RESULT_MONITOR_RUNNING, (Result)Assert.Throws<VorlexException>(() => reader.StartMonitor()).Result);
        var got = new List<string>();
        while (got.Count < 5 && kinds.TryTake(out string? kind, TimeSpan.FromSeconds(60)))
        {
            got.Add(kind);
        }
        reader.StopMonitor();
        Assert.Equal(new[] { "Arrived", "ReaderLost", "Left", "ReaderBack", "Arrived" }, got);
        Assert.NotEqual(0, infoInHandler);
        reader.StartMonitor(CardWatch.Iso15693); // stopped: it starts again
    }

    [Fact]
    public void A_handler_s_exception_goes_to_HandlerFailed_and_dispose_ends_the_monitor()
    {
        using Emulator sim = Emulator.Controlled(OneTag);
        Reader reader = sim.Open();
        var failures = new BlockingCollection<Exception>();
        int calls = 0;
        reader.CardArrived += (_, _) =>
        {
            Interlocked.Increment(ref calls);
            throw new InvalidOperationException("from the handler");
        };
        reader.HandlerFailed += (_, e) => failures.Add(e);
        reader.StartMonitor(CardWatch.Iso15693, intervalMs: 0);
        Assert.True(failures.TryTake(out Exception? failure, TimeSpan.FromSeconds(60)));
        Assert.Equal("from the handler", failure!.Message);
        reader.Dispose(); // stops the monitor: no handler runs after this
        int after = Volatile.Read(ref calls);
        sim.Control("remove 01 02 03 04 05 06 07 E0");
        sim.Control("add {\"kind\": \"iso15693\", \"uid\": \"01 02 03 04 05 06 07 E0\"}");
        Thread.Sleep(200);
        Assert.Equal(after, Volatile.Read(ref calls));
        Assert.Throws<ObjectDisposedException>(() => reader.StartMonitor());
    }

    [Fact]
    public void Monitor_arguments_out_of_range_are_refused()
    {
        using Emulator sim = Emulator.Tcp();
        using Reader reader = sim.Open();
        Assert.Equal("families", Assert.Throws<ArgumentOutOfRangeException>(() => reader.StartMonitor((CardWatch)0)).ParamName);
        Assert.Equal("families", Assert.Throws<ArgumentOutOfRangeException>(() => reader.StartMonitor((CardWatch)0x40)).ParamName);
        Assert.Equal("intervalMs", Assert.Throws<ArgumentOutOfRangeException>(() => reader.StartMonitor(intervalMs: -1)).ParamName);
        Assert.Equal("missesToLeave", Assert.Throws<ArgumentOutOfRangeException>(() => reader.StartMonitor(missesToLeave: 0)).ParamName);
    }
}
