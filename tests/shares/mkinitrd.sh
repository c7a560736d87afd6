#!/bin/sh
# mkinitrd.sh OUT: a small initramfs (busybox, the 9p and virtio modules of
# Debian's newest installed kernel, or of K=VERSION) that mounts this
# machine's root over 9p and switches to it, starting the script that the
# kernel command line names with shares_guest= as init.
set -eu
out=$1
K=${K:-$(find /boot -name 'vmlinuz-*-amd64' | sed 's#.*/vmlinuz-##' | sort -V | tail -n 1)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/mod" "$work/newroot" "$work/proc" "$work/dev" "$work/sys"
cp /bin/busybox "$work/bin/busybox"
for m in netfs fscache 9pnet 9p virtio_ring virtio 9pnet_virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci; do
  # A module built into the kernel has no file: modinfo names none or "(builtin)".
  f=$(modinfo -k "$K" -n "$m" 2>/dev/null || true)
  case $f in
  /*) cp "$f" "$work/mod/" && basename "$f" >>"$work/mod/order" ;;
  esac
done
cat >"$work/init" <<'IN'
#!/bin/busybox sh
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t devtmpfs dev /dev
for m in $(/bin/busybox cat /mod/order); do /bin/busybox insmod /mod/$m || echo "insmod $m failed"; done
/bin/busybox mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=none hostroot /newroot || { echo "9p mount failed"; /bin/busybox poweroff -f; }
/bin/busybox umount /proc
exec /bin/busybox switch_root /newroot /bin/sh "$shares_guest"
IN
chmod +x "$work/init"
(cd "$work" && find . | cpio -o -H newc 2>/dev/null | gzip -1) >"$out"
