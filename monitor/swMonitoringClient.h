// Client tracking: the associated stations, read from the SSID module each
// second, with the addresses and host names learnt from the DHCP packets a
// kernel module copies to the daemon (netlink protocol 23).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/adWlanTypes.h"

// One learned client.
struct MonDhcpHost {
    char mac[18];        // hyphen form of ether2str
    uint32_t ip;         // host order, 0 unknown
    char hostName[33];
    uint8_t macBytes[6];  // the same MAC, compared as bytes
};

int swMonitoringClientInit();
void swMonitoringClientRefresh();
// The SSID and interface of the client's most recent association: ssid 33
// bytes, ifName 16 bytes. 0, or -1.
int sw_get_SSID(const uint8_t *mac, char *ssid, char *ifName);
void *swMonitoringDHCPCapture(void *arg);
int swMonitoringNotifyPidToKernelDHCP(int fd);

// One received netlink message of received bytes (header included).
void l_swMonitoringDHCPAnalysic(const uint8_t *msg, size_t received);
void l_swMonitoringDhcpHostUpdate(const char *macText, uint32_t ip, const char *hostName);
void l_swMonitoringDhcpHostDel(const char *macText);
void l_swMonitoringClientShowDhcpInfo();

// A copy of the station rows as the last refresh left them (addresses and
// host names merged); -1 when the tables do not exist.
int swMonitoringClientStations(std::vector<WlanStaInfo> &rows);

namespace swMonitoringClient_test {
std::vector<MonDhcpHost> hosts();
// Tables and mutex made without the capture thread; false when they could not be.
bool initTables();
void reset();
}  // namespace swMonitoringClient_test
