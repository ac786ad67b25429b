#pragma once
// Simulated group members (the discovery responder's GroupMember kind) matching the record
// fixtures of NetGroupFixtures.h: device n, ungrouped, with the ranges a device reports.

#include "NetGroupFixtures.h"
#include "SimDiscoveryResponder.h"

namespace netgrouptest {

inline zdsim::SimDiscoveryResponder::Device simGroupMember(int n)
{
    zdsim::SimDiscoveryResponder::Device d;
    d.kind = zdsim::SimDiscoveryResponder::Kind::GroupMember;
    d.mac = macOf(n);
    d.serial = snOf(n);
    d.ip = ipOf(n);
    d.extra = {{"Gr En", "0"},          {"Gr Role", "2"},          {"Gr ID", "0"},
               {"Gr Name", ""},         {"Gr Max", "4"},           {"Gr mode", "0<0-2>"},
               {"Gr sync mode", "0<0-1>"}, {"Gr sync min", "1<1-48>"}, {"Gr sync max", "1<1-48>"}};
    return d;
}

} // namespace netgrouptest
