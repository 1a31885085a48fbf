# no_bind_to_device COMMAND...: runs COMMAND under a seccomp filter that makes the
# kernel refuse setsockopt(SOL_SOCKET, SO_BINDTODEVICE) with EPERM and allows every
# other call. Dropping CAP_NET_RAW is no such way: since Linux 5.7 anyone may bind a
# socket that is not yet bound to a device. The filter is for x86_64 only; check
# no_bind_to_device_works first.
no_bind_to_device_works() { [ "$(uname -m)" = x86_64 ]; }

no_bind_to_device() {
  perl -e '
    my @filter = (
      [0x20, 0, 0, 4],  [0x15, 0, 7, 0xc000003e],  # arch == x86_64, else allow
      [0x20, 0, 0, 0],  [0x15, 0, 5, 54],          # nr == setsockopt
      [0x20, 0, 0, 24], [0x15, 0, 3, 1],           # level == SOL_SOCKET
      [0x20, 0, 0, 32], [0x15, 0, 1, 25],          # optname == SO_BINDTODEVICE
      [0x06, 0, 0, 0x00050001],                    # EPERM
      [0x06, 0, 0, 0x7fff0000]);                   # allow
    my $code = join "", map { pack "SCCL", @$_ } @filter;
    my $program = pack "S x6 P", scalar(@filter), $code;
    syscall(157, 38, 1, 0, 0, 0) == 0 or die "PR_SET_NO_NEW_PRIVS: $!\n";
    syscall(157, 22, 2, $program) == 0 or die "PR_SET_SECCOMP: $!\n";
    exec @ARGV or die "exec: $!\n";' "$@"
}
