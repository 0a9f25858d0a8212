// String and address helpers the appliance's system has natively, and the stubs that stand
// for appliance-only services on this platform (their results are fixed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct pool;

// Address families of the library (converted at the system-call boundary).
enum { ZEV_AF_LOCAL = 1, ZEV_AF_INET = 2, ZEV_AF_INET6 = 23 };

void *zev_memrchr(const void *data, int byte, size_t length);
void *zev_memstr(const void *data, const char *text, size_t length);
char *zev_stpcpy(char *dst, const char *src);
size_t zev_strlcpy(char *dst, const char *src, size_t size);
size_t zev_strlcat(char *dst, const char *src, size_t size);
char *zev_strlwr(char *text);
char *zev_strupr(char *text);

// 1 converted, 0 bad text, -1 another family; writes 4 or 16 bytes in network order.
int zev_inet_pton(int family, const char *text, void *dst);
// 1 converted (the address in network order when dst is given), 0 bad text.
int zev_inet_aton(const char *text, uint32_t *dst);
// The text of an address, or null (errno ENOSPC when it does not fit).
const char *zev_inet_ntop(int family, const void *addr, char *dst, size_t size);

// Appliance-only services.
int zev_chown(const char *path, uid_t owner, gid_t group);       // 1, nothing happens
int zev_symlink(const char *target, const char *linkpath);       // 1, nothing happens
char *zev_basename(const char *path);                            // null
char *zev_getwd(char *buffer);                                   // null, nothing written
int sysctl_get_int(const char *name, int *value);                // -1
int check_listen_socket_ids(void);                               // 0
int proxy_tag_id(int listen_socket_id);                          // 0
int get_iface_addrs(struct pool *pool, const void *listen_on, void **sockets, int flags); // 0
const char *blocked_transp_ports(void);                          // null
int get_listen_sockets(uint16_t **ports);                        // stores null, 0
int write_app_cfg(void);                                         // 0, writes nothing
