using System;
using System.Threading.Tasks;
using Xunit;

namespace Vorlex.Tests;

public class ReaderTests
{
    [Fact]
    public void Info_over_tcp_and_on_a_serial_port()
    {
        foreach (Func<Emulator> start in new Func<Emulator>[] { () => Emulator.Tcp(), () => Emulator.Serial() })
        {
            using Emulator sim = start();
            using Reader reader = sim.Open();
            ReaderInfo info = reader.Info();
            Assert.Equal(reader.Address, info.Address);
            Assert.NotEqual(0, info.Version);
            Assert.NotEqual(0, info.Protocols);
            reader.SetMode(Mode.Iso15693);
            Assert.Equal(2, reader.Iso15693.Inventory().Count);
        }
    }
}
