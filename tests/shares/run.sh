#!/bin/sh
# run.sh RECORDER [STEP...]: boots Debian's kernel under qemu (software
# emulation) with this machine's root over 9p and tests/shares/guest.sh as
# its init, which serves NFSv4 and SMB inside the VM and runs
# shares_test.py's STEPs (by default the share test's own, NFSv4 and SMB) with RECORDER, a
# test-clock build (build/test/tests/rollover-record-clock). The VM has no
# network card: all traffic stays inside it. Prints the results and exits 0
# when every step passed. Needs qemu-system-x86, linux-image-amd64,
# busybox-static, nfs-kernel-server, nfs-common, samba and cifs-utils, and
# root (the VM's 9p root is this machine's, written as root).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
recorder=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
if [ $# -eq 0 ]; then
  set -- days:n1:n2:30:3:1 days:n1:n2:2:30:4 days:c1:c2:30:3:2 days:c1:c2:1:30:5 refuse:n4:nolock refuse:c3:nobrl refuse:c4:actimeo=1 refuse:c5:nobrl
fi
# Another script in its place (bench/shares_bench.py) runs with the same
# arguments.
test=$(cd "$(dirname "${SHARES_TEST:-$here/shares_test.py}")" && pwd)/$(basename "${SHARES_TEST:-shares_test.py}")
kernel=$(find /boot -name 'vmlinuz-*-amd64' | sort -V | tail -n 1)
if [ -z "$kernel" ]; then
  echo "run.sh: no Debian kernel in /boot (apt-get install linux-image-amd64)"
  exit 1
fi
# A folder on this machine's root, which the VM writes its results to.
out=$(mktemp -d /var/tmp/shares.XXXXXX)
trap '[ -n "${SHARES_KEEP:-}" ] || rm -rf "$out"' EXIT
K=$(basename "$kernel" | sed 's/^vmlinuz-//') "$here/mkinitrd.sh" "$out/initrd.gz"
start=$(date +%s)
# KVM is not used: where it is offered here it hangs at boot.
timeout 3600 qemu-system-x86_64 -accel tcg,thread=multi -cpu max -m 2048 -smp 2 -nographic -no-reboot -nic none \
  -kernel "$kernel" -initrd "$out/initrd.gz" \
  -append "console=ttyS0 panic=-1 shares_guest=$here/guest.sh shares_out=$out shares_record=$recorder shares_test=$test shares_args=$(echo "$*" | tr " " ,)" \
  -fsdev local,id=root,path=/,security_model=passthrough,multidevs=remap -device virtio-9p-pci,fsdev=root,mount_tag=hostroot \
  -serial file:"$out/console.log" -monitor none -display none || true
cat "$out/results.txt" 2>/dev/null || true
echo "shares: the VM ran $(($(date +%s) - start)) s"
if [ "$(cat "$out/status" 2>/dev/null)" != 0 ]; then
  echo "shares: failed; the VM's console and log:"
  tail -n 30 "$out/console.log" "$out/guest.log" 2>/dev/null || true
  exit 1
fi
