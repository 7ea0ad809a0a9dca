using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;

namespace Vorlex;

/// <summary>The card events of a reader, on the library's card monitor (one per connection).</summary>
public sealed unsafe partial class Reader
{
    private const int WaitSliceMs = 100; // how soon a cancelled Events() loop notices
    private GCHandle _self;               // the monitor's context while callbacks are delivered

    /// <summary>A card answered that was not in the field (after <see cref="StartMonitor"/>).</summary>
    public event EventHandler<CardEvent>? CardArrived;

    /// <summary>A card stopped answering, or the reader was lost.</summary>
    public event EventHandler<CardEvent>? CardLeft;

    /// <summary>Polling failed as a dead link fails; the monitor goes on trying to reach the reader.</summary>
    public event EventHandler<CardEvent>? ReaderLost;

    /// <summary>The reader answered again after <see cref="ReaderLost"/>.</summary>
    public event EventHandler<CardEvent>? ReaderBack;

    /// <summary>Events were lost because they came faster than the handlers took them.</summary>
    public event EventHandler<CardEvent>? Overflow;

    /// <summary>A handler of the events above threw; the monitor goes on. Without a handler here the
    /// exception is lost.</summary>
    public event EventHandler<Exception>? HandlerFailed;

    /// <summary>Starts the card monitor: a thread of the library polls the families and raises
    /// <see cref="CardArrived"/>, <see cref="CardLeft"/>, <see cref="ReaderLost"/> and <see cref="ReaderBack"/>
    /// on that thread, in order. Handlers may call the reader's commands. A running monitor keeps the reader
    /// alive: stop it, or dispose of the reader, to let it go.</summary>
    /// <param name="families">The families to poll.</param>
    /// <param name="intervalMs">The pause between two rounds, 0-3600000 ms.</param>
    /// <param name="missesToLeave">The rounds in a row a card must miss to have left, 1-1000.</param>
    /// <exception cref="VorlexException">RESULT_MONITOR_RUNNING: the reader has a monitor already.</exception>
    public void StartMonitor(CardWatch families = CardWatch.All, int intervalMs = 200, int missesToLeave = 2)
    {
        CheckMonitorArguments(families, intervalMs, missesToLeave);
        int port = _connection.Open();
        lock (_connection)
        {
            if (_self.IsAllocated)
            {
                throw Connection.Failure((int)Vorlex.Result.RESULT_MONITOR_RUNNING, nameof(Native.StartCardMonitor));
            }
            var self = GCHandle.Alloc(this);
            int result = Native.StartCardMonitor(port, (int)families, intervalMs, missesToLeave, Callbacks.Pointer,
                (void*)GCHandle.ToIntPtr(self));
            if (result != 0)
            {
                self.Free();
                throw Connection.Failure(result, nameof(Native.StartCardMonitor));
            }
            _self = self;
        }
    }

    /// <summary>Stops the monitor <see cref="StartMonitor"/> started; returns when no handler runs any more
    /// (called from a handler, at once). Stopping a reader without one does nothing.</summary>
    public void StopMonitor()
    {
        lock (_connection)
        {
            if (!_self.IsAllocated)
            {
                return;
            }
            int result = Native.StopCardMonitor(_connection.Port);
            if (result != 0 && result != (int)Vorlex.Result.RESULT_NO_MONITOR)
            {
                throw Connection.Failure(result, nameof(Native.StopCardMonitor));
            }
            if (!Callbacks.OnMonitorThread)
            {
                _self.Free(); // from a handler the handle stays until the reader closes: the call goes on
            }
        }
    }

    private void StartQueue(int port, CardWatch families, int intervalMs, int missesToLeave) =>
        Connection.Check(Native.StartCardMonitor(port, (int)families, intervalMs, missesToLeave, IntPtr.Zero, null),
            nameof(Native.StartCardMonitor));

    private void StopQueue(int port)
    {
        if (!_connection.Closed)
        {
            Native.StopCardMonitor(port);
        }
    }

    private CardEvent? Wait(int port)
    {
        VorlexCardEvent e;
        int result = Native.WaitCardEvent(port, &e, WaitSliceMs);
        if (result == (int)Vorlex.Result.RESULT_NO_EVENT)
        {
            return null;
        }
        if (result == (int)Vorlex.Result.RESULT_NO_MONITOR && _connection.Closed)
        {
            throw new ObjectDisposedException(nameof(Reader));
        }
        Connection.Check(result, nameof(Native.WaitCardEvent));
        return new CardEvent(&e);
    }

    private void Deliver(CardEvent e)
    {
        EventHandler<CardEvent>? handler = e.Kind switch
        {
            CardEventKind.Arrived => CardArrived,
            CardEventKind.Left => CardLeft,
            CardEventKind.ReaderLost => ReaderLost,
            CardEventKind.ReaderBack => ReaderBack,
            _ => Overflow,
        };
        try
        {
            handler?.Invoke(this, e);
        }
        catch (Exception failure)
        {
            // Nothing may unwind into the library's thread.
            try
            {
                HandlerFailed?.Invoke(this, failure);
            }
            catch (Exception)
            {
            }
        }
    }

    private void ReleaseMonitor()
    {
        if (_self.IsAllocated)
        {
            _self.Free();
        }
    }

    private static void CheckMonitorArguments(CardWatch families, int intervalMs, int missesToLeave)
    {
        if (families == 0 || (families & ~CardWatch.All) != 0)
        {
            throw new ArgumentOutOfRangeException(nameof(families), families, "at least one family, no other bits");
        }
        Check.Range(intervalMs, 0, 3600000, nameof(intervalMs));
        Check.Range(missesToLeave, 1, 1000, nameof(missesToLeave));
    }

    /// <summary>The one native entry point of every monitor; its context is the reader's handle.</summary>
    private static class Callbacks
    {
        [ThreadStatic]
        private static bool _onMonitorThread;

        internal static bool OnMonitorThread => _onMonitorThread;

#if NET7_0_OR_GREATER
        internal static readonly IntPtr Pointer =
            (IntPtr)(delegate* unmanaged[Stdcall]<VorlexCardEvent*, void*, void>)&Receive;

        [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvStdcall) })]
        private static void Receive(VorlexCardEvent* e, void* context) => Dispatch(e, context);
#else
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        private delegate void Receiver(VorlexCardEvent* e, void* context);

        private static readonly Receiver Kept = Dispatch; // alive as long as the class: the library holds its address
        internal static readonly IntPtr Pointer = Marshal.GetFunctionPointerForDelegate(Kept);
#endif

        private static void Dispatch(VorlexCardEvent* e, void* context)
        {
            try
            {
                if (GCHandle.FromIntPtr((IntPtr)context).Target is Reader reader)
                {
                    _onMonitorThread = true;
                    try
                    {
                        reader.Deliver(new CardEvent(e));
                    }
                    finally
                    {
                        _onMonitorThread = false;
                    }
                }
            }
            catch (Exception)
            {
                // Nothing may unwind into the library's thread.
            }
        }
    }
}
