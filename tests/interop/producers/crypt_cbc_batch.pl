#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# Perl's Crypt::CBC (with Crypt::DES and Crypt::DES_EDE3) as a producer: jobs on standard input,
# one a line as space-separated name=value fields (bytes in hex, - for none); one result a line,
# "ok HEX", "ok HEX KEYHEX" (a RandomIV file and the key Crypt::CBC derived for it) or
# "error MESSAGE". One perl process runs the whole table.
#   perl crypt_cbc_batch.pl < jobs
use strict;
use warnings;
use Crypt::CBC;

my %padding = (pkcs7 => 'standard', iso7816 => 'oneandzeroes', space => 'space', zero => 'null', none => 'none');
my %pbkdf = ('evp-md5' => 'opensslv1', 'evp-sha256' => 'opensslv2', 'pbkdf2-sha256' => 'pbkdf2');

sub bytes { my ($hex) = @_; return defined $hex && $hex ne '-' ? pack('H*', $hex) : '' }
sub hex_of { my ($bytes) = @_; return length $bytes ? unpack('H*', $bytes) : '-' }

sub run {
    my (%job) = @_;
    my %options = (
        -cipher      => $job{cipher} eq 'des' ? 'DES' : 'DES_EDE3',
        -chain_mode  => $job{mode},
        -padding     => $padding{$job{padding}},
        -nodeprecate => 1,
    );
    if ($job{keying} eq 'key') {
        %options = (%options, -pbkdf => 'none', -header => 'none', -key => bytes($job{key}), -iv => bytes($job{iv}));
    } elsif ($job{keying} eq 'randomiv') {
        %options = (%options, -pass => bytes($job{pass}), -header => 'randomiv', -pbkdf => 'randomiv');
    } else {
        %options = (%options, -pass => bytes($job{pass}), -header => 'salt', -pbkdf => $pbkdf{$job{keying}});
    }
    my $cbc = Crypt::CBC->new(%options);
    my $data = bytes($job{data});
    if ($job{op} eq 'enc') {
        my $out = $cbc->encrypt($data);
        return $job{keying} eq 'randomiv' ? hex_of($out) . ' ' . hex_of($cbc->key) : hex_of($out);
    }
    return hex_of($cbc->decrypt($data));
}

local $/ = "\n";
while (my $line = <STDIN>) {
    chomp $line;
    next unless $line =~ /\S/;
    my %job = map { split /=/, $_, 2 } split / /, $line;
    my $result = eval { run(%job) };
    if (defined $result) {
        print "ok $result\n";
    } else {
        (my $message = $@ || 'no result') =~ s/\s+/ /g;
        print "error $message\n";
    }
}
