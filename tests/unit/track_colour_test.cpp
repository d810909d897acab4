// The track colour a host answers for "color", in each host's byte order,
// and which order a host is taken to use.
#include "tests/support/test_helpers.h"

#include "wrapper/Presonus_Host_Context.h"

namespace
{
TEST (TrackColour, EachHostsByteOrderDecodes)
{
    using O = Host_Colour_Order;
    const struct
    {
        const char* what;
        O order;
        juce::uint32 value;
        std::optional<juce::uint32> argb;
    } rows[] = {
        // Ardour: 0xRRGGBBAA; its alpha byte does not make a track see-through.
        { "Ardour navy, alpha ff", O::ardour, 0x343477ffu, 0xff343477u },
        { "Ardour navy, alpha 0", O::ardour, 0x34347700u, 0xff343477u },
        { "Ardour navy, alpha 80", O::ardour, 0x34347780u, 0xff343477u },
        { "Ardour olive", O::ardour, 0x808000ffu, 0xff808000u },
        { "Ardour green, red byte 0", O::ardour, 0x00c000ffu, 0xff00c000u },
        { "Ardour grey", O::ardour, 0x606060ffu, 0xff606060u },
        { "Ardour black", O::ardour, 0x000000ffu, 0xff000000u },
        { "Ardour white, alpha 1", O::ardour, 0xffffff01u, 0xffffffffu },
        { "Ardour without colour", O::ardour, 0x00000000u, std::nullopt },
        // The others: alpha on top, lowest and third bytes trade places.
        { "alpha ff", O::presonus, 0xff773434u, 0xff343477u },
        { "alpha 0", O::presonus, 0x00773434u, 0x00343477u },
        { "alpha 80", O::presonus, 0x80112233u, 0x80332211u },
        { "green", O::presonus, 0xff00c000u, 0xff00c000u },
        { "zero", O::presonus, 0x00000000u, 0x00000000u },
        { "white", O::presonus, 0xffffffffu, 0xffffffffu },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto c = colour_from_host ((std::int32_t) row.value, row.order);
        ASSERT_EQ (c.has_value(), row.argb.has_value());
        if (c)
            EXPECT_EQ (c->getARGB(), *row.argb) << std::hex << c->getARGB();
    }
}

TEST (TrackColour, HostNameChoosesTheOrder)
{
    using O = Host_Colour_Order;
    const struct
    {
        const char* name;
        O order;
    } rows[] = {
        { "Ardour", O::ardour },
        { "ardour", O::ardour },
        { "Ardour 7.3", O::ardour },
        { "Studio One", O::presonus },
        { "REAPER", O::presonus },
        { "Sol Vane Console Host", O::presonus },
        { "Not Ardour", O::presonus },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (colour_order_of_host (row.name), row.order);
    }
    // No name: JUCE's detection by the executable, which is not Ardour here.
    EXPECT_EQ (colour_order_of_host ({}), O::presonus);
}
} // namespace
