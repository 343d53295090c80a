// Whether the peer of a connected socket has closed its side or the
// connection failed, asked without reading or waiting, from any thread.
#pragma once

// True when the socket `fd` reports hang-up, a closed peer or an error; false
// for -1.
bool PeerClosed(int fd);
