#!/bin/bash
# Private test networks in Linux network namespaces, so that nothing we send ever reaches a
# real network.
#
#   scripts/netns.sh up PREFIX N   bridge PREFIX-br (no address, no physical port) and the
#                                  namespaces PREFIX-1..N, each with eth0 = 10.99.X.i/24 on
#                                  the bridge, lo up and a default route via eth0 so that
#                                  255.255.255.255 leaves through it
#   scripts/netns.sh down PREFIX   removes all of it (safe to repeat)
#   scripts/netns.sh subnet PREFIX prints X
#   scripts/netns.sh sweep         removes the sets of test processes that no longer run
#                                  (prefixes zt<pid> and zb<pid>)
#
# PREFIX: 2 to 10 characters of [a-z0-9]. Needs root.
set -euo pipefail

die() { echo "netns.sh: $*" >&2; exit 1; }

check_prefix() {
    [[ "$1" =~ ^[a-z0-9]{2,10}$ ]] || die "bad prefix '$1' (2-10 characters a-z0-9)"
}

# The third octet: derived from the prefix, so that sets of different prefixes get
# different subnets (they are separate link layers anyway).
subnet() {
    local sum
    sum=$(printf '%s' "$1" | cksum | cut -d' ' -f1)
    echo $((sum % 250 + 1))
}

# The namespaces of a prefix, whatever their number.
namespaces_of() {
    ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$1-[0-9]+$" || true
}

down() {
    local prefix=$1 ns i
    check_prefix "$prefix"
    for ns in $(namespaces_of "$prefix"); do
        ip netns delete "$ns" 2>/dev/null || true
    done
    # Host ends of veth pairs vanish with their namespaces; remove any left half-built.
    for i in $(ip -o link show 2>/dev/null | awk -F': ' '{print $2}' | cut -d@ -f1 |
               grep -E "^$prefix-v[0-9]+$" || true); do
        ip link delete "$i" 2>/dev/null || true
    done
    ip link delete "$prefix-br" 2>/dev/null || true
}

up() {
    local prefix=$1 count=$2 x i ns host
    check_prefix "$prefix"
    [[ "$count" =~ ^[0-9]+$ ]] && [ "$count" -ge 1 ] && [ "$count" -le 99 ] ||
        die "bad namespace count '$count' (1-99)"
    down "$prefix"
    x=$(subnet "$prefix")

    # An isolated bridge: no address, no physical port, no IPv6 (no router solicitations).
    ip link add "$prefix-br" type bridge stp_state 0
    sysctl -qw "net.ipv6.conf.$prefix-br.disable_ipv6=1" 2>/dev/null || true
    ip link set "$prefix-br" up

    for i in $(seq 1 "$count"); do
        ns="$prefix-$i"
        host="$prefix-v$i"
        ip netns add "$ns"
        ip link add "$host" type veth peer name eth0 netns "$ns"
        sysctl -qw "net.ipv6.conf.$host.disable_ipv6=1" 2>/dev/null || true
        ip link set "$host" master "$prefix-br"
        ip link set "$host" up
        ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 2>/dev/null || true
        ip -n "$ns" link set lo up
        ip -n "$ns" addr add "10.99.$x.$i/24" dev eth0
        ip -n "$ns" link set eth0 up
        ip -n "$ns" route add default dev eth0
    done
}

# A set belongs to a test process when its prefix is zt<pid> or zb<pid>; it is a leftover
# once that process is gone.
sweep() {
    local prefix pid
    for prefix in $( (ip netns list 2>/dev/null | awk '{print $1}' | sed -n 's/^\(z[tb][0-9]\+\)-[0-9]\+$/\1/p'
                      ip -o link show 2>/dev/null | awk -F': ' '{print $2}' |
                          sed -n 's/^\(z[tb][0-9]\+\)-br.*$/\1/p') | sort -u); do
        pid=${prefix:2}
        if ! kill -0 "$pid" 2>/dev/null; then
            down "$prefix"
        fi
    done
}

[ "$(id -u)" -eq 0 ] || die "needs root"
case "${1:-}" in
    up) [ $# -eq 3 ] || die "usage: $0 up PREFIX N"; up "$2" "$3" ;;
    down) [ $# -eq 2 ] || die "usage: $0 down PREFIX"; down "$2" ;;
    subnet) [ $# -eq 2 ] || die "usage: $0 subnet PREFIX"; check_prefix "$2"; subnet "$2" ;;
    sweep) sweep ;;
    *) die "usage: $0 up PREFIX N | down PREFIX | subnet PREFIX | sweep" ;;
esac
