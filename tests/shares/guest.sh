#!/bin/sh
# guest.sh: the VM's init (tests/shares/run.sh boots it). Kernel nfsd exports
# a tmpfs over NFSv4.2 (sync, no_root_squash) and Samba another; network
# namespaces, each with its own host name (so its own NFSv4 client id), mount
# them as the client machines: n1, n2 NFSv4.2 as mounted by default, c1, c2
# cifs (SMB 3.1.1) with actimeo=0; refused: n3, n4 NFSv3 with local_lock=flock
# and nolock (NFSv4 takes its locks to the server whatever local_lock says), c3
# cifs with nobrl and c5 with nobrl and actimeo=0, whose locks stay on the
# machine, and c4 cifs as mounted by default (actimeo=1). Then shares_test.py runs
# events through them. The kernel command line hands over, as variables:
# shares_out (the folder for the results, on this machine's root),
# shares_record (the recorder), shares_test (shares_test.py) and
# shares_args (what it runs, after the mounts).
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
out=${shares_out:?}
exec >"$out/guest.log" 2>&1
set -x
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev 2>/dev/null
mkdir -p /dev/shm /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
# The machine's own /run, /var/lib/nfs, /tmp and /etc/exports are left as
# they are: the VM's go on tmpfs.
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /var/lib/nfs
mount -t tmpfs tmpfs /tmp
mkdir -p /var/lib/nfs/v4recovery /run/netns /run/rpcbind /run/samba /tmp/nfs /tmp/smb /tmp/m
hostname server
ip link set lo up
for m in veth nfsd nfsv4 cifs; do modprobe $m; done
mount -t nfsd nfsd /proc/fs/nfsd
# A short grace period: the clients' first opens wait it out.
echo 10 >/proc/fs/nfsd/nfsv4leasetime
echo 10 >/proc/fs/nfsd/nfsv4gracetime
echo "/tmp/nfs *(rw,sync,no_root_squash,fsid=0,no_subtree_check)" >/run/exports
mount --bind /run/exports /etc/exports
rpcbind -w || true
rpc.statd --no-notify || true
exportfs -ra
rpc.mountd
rpc.nfsd 8
cat >/run/samba/smb.conf <<CONF
[global]
  server role = standalone server
  disable netbios = yes
  smb ports = 445
  pid directory = /run/samba
  lock directory = /run/samba/lock
  state directory = /run/samba/state
  cache directory = /run/samba/cache
  private dir = /run/samba/private
  ncalrpc dir = /run/samba/ncalrpc
  log file = /run/samba/log.%m
  map to guest = Bad User
  server min protocol = SMB2
[share]
  path = /tmp/smb
  read only = no
  guest ok = yes
  force user = root
CONF
mkdir -p /run/samba/lock /run/samba/state /run/samba/cache /run/samba/private /run/samba/ncalrpc
smbd -D -s /run/samba/smb.conf
sleep 2
i=0
for m in n1 n2 n3 n4 c1 c2 c3 c4 c5; do
  i=$((i + 1))
  ip netns add $m
  ip link add v$i type veth peer name p$i
  ip link set p$i netns $m
  ip addr add 10.99.$i.1/24 dev v$i
  ip link set v$i up
  ip netns exec $m ip addr add 10.99.$i.2/24 dev p$i
  ip netns exec $m ip link set p$i up
  ip netns exec $m ip link set lo up
  mkdir -p /tmp/m/$m
  case $m in
  n1 | n2) how="-t nfs4 -o vers=4.2 10.99.$i.1:/" ;;
  n3) how="-t nfs -o vers=3,local_lock=flock 10.99.$i.1:/tmp/nfs" ;;
  n4) how="-t nfs -o vers=3,nolock 10.99.$i.1:/tmp/nfs" ;;
  c1 | c2) how="-t cifs -o guest,vers=3.1.1,actimeo=0,closetimeo=0 //10.99.$i.1/share" ;;
  c4) how="-t cifs -o guest,vers=3.1.1 //10.99.$i.1/share" ;;
  c5) how="-t cifs -o guest,vers=3.1.1,actimeo=0,nobrl //10.99.$i.1/share" ;;
  c3) how="-t cifs -o guest,vers=3.1.1,nobrl //10.99.$i.1/share" ;;
  esac
  # shellcheck disable=SC2086 # $how is the mount's words
  timeout 120 unshare --uts sh -c "hostname machine-$m; nsenter --net=/run/netns/$m mount $how /tmp/m/$m" || echo "mount $m failed"
done
sleep 11 # past the NFSv4 grace period
set +x
{
  echo "== kernel $(uname -r), $(nproc) processors; the mounts:"
  grep -E ' (nfs|nfs4|cifs) ' /proc/mounts
  echo "== the NFSv4 clients the server knows:"
  grep -h -E '^name' /proc/fs/nfsd/clients/*/info
} >"$out/results.txt" 2>&1
# shellcheck disable=SC2046 # the steps, one word each
python3 "${shares_test:?}" "${shares_record:?}" /tmp/m $(echo "${shares_args:?}" | tr , " ") >>"$out/results.txt" 2>&1
echo $? >"$out/status"
sync
poweroff -f
