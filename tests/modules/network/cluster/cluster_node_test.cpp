// Cluster addresses: the accepted forms and every refusal.

#include "modules/network/cluster/cluster_node.h"

#include <gtest/gtest.h>

#include "tests/support/report_capture.h"

namespace {

TEST(ClusterNodeTest, AddressesParseIntoHostAndPort)
{
    struct Case {
        const char* text;
        const char* host;
        uint16_t port;
    };
    // Text up to the last slash is dropped, a star as port gives 0, and 65535 is the highest port
    // that fits 16 bits.
    for (const Case& item : {Case{"127.0.0.1:7000", "127.0.0.1", 7000}, Case{"x/y/127.0.0.1:7000", "127.0.0.1", 7000},
                             Case{"*:*", "*", 0}, Case{"10.0.0.2:65535", "10.0.0.2", 65535}}) {
        ReportCapture reports;
        ClusterNode::Address address;
        ASSERT_TRUE(ClusterNode::ParseAddress(item.text, address)) << item.text;
        EXPECT_EQ(address.host, item.host) << item.text;
        EXPECT_EQ(address.port, item.port) << item.text;
        EXPECT_EQ(reports.Count(), 0u) << item.text;
    }
    ClusterNode::Address any;
    ASSERT_TRUE(ClusterNode::ParseAddress("*:*", any));
    EXPECT_TRUE(any.AnyHost());
}

TEST(ClusterNodeTest, MalformedAddressesAreRefusedWithAnError)
{
    // In order: a host name, no port, a host of 17 characters where a dotted address has at most
    // 15, an eight-digit port, a port one above 65535, an empty port, an empty host, a letter in
    // the port, and nothing after the slash.
    for (const char* text : {"localhost:7000", "127.0.0.1", "1234567890.123456:7000", "127.0.0.1:12345678",
                             "127.0.0.1:65536", "127.0.0.1:", ":7000", "127.0.0.1:70a0", "/"}) {
        // A new capture for each text, so the count of one below belongs to that text alone.
        ReportCapture reports;
        ClusterNode::Address address;
        EXPECT_FALSE(ClusterNode::ParseAddress(text, address)) << text;
        EXPECT_EQ(reports.Count(), 1u) << text;
    }
}

}  // namespace
