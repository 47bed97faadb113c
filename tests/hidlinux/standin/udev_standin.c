/* A stand-in for libudev, built by the test suite: it exports exactly the entry points the HID
 * backend binds (one of them left out when RX47_STANDIN_WITHOUT_MONITOR_RECEIVE is defined) and
 * nothing else, so a binding test shows that unused exports are not needed. It has no device
 * monitor. Its hidraw class is empty unless RX47_STANDIN_HIDRAW names device nodes, separated by
 * ':' (up to 8); an empty name stands for an interface whose device cannot be read. */

#include <stddef.h>
#include <sys/types.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct udev {
    int unused;
};
struct udev_enumerate {
    int unused;
};
static struct udev context;
static struct udev_enumerate enumeration;

/* The listed nodes: entry i is list entry i and device i. */
enum { kMaxNodes = 8 };
static char nodes[kMaxNodes][256];
static char syspaths[kMaxNodes][300];
static int nodeCount;
static int entries[kMaxNodes];

static void ReadNodes(void) {
    const char* list = getenv("RX47_STANDIN_HIDRAW");
    nodeCount = 0;
    if (!list)
        return;
    while (nodeCount < kMaxNodes) {
        const char* end = strchr(list, ':');
        size_t n = end ? (size_t)(end - list) : strlen(list);
        if (n >= sizeof nodes[0])
            n = sizeof nodes[0] - 1;
        memcpy(nodes[nodeCount], list, n);
        nodes[nodeCount][n] = 0;
        snprintf(syspaths[nodeCount], sizeof syspaths[0], "/sys/class/hidraw/standin%d", nodeCount);
        entries[nodeCount] = nodeCount;
        ++nodeCount;
        if (!end)
            break;
        list = end + 1;
    }
}

static int IndexOf(const void* p) {
    const int* entry = (const int*)p;
    return (entry >= entries && entry < entries + nodeCount) ? (int)(entry - entries) : -1;
}

struct udev* udev_new(void) {
    return &context;
}
struct udev* udev_unref(struct udev* u) {
    (void)u;
    return NULL;
}
struct udev_enumerate* udev_enumerate_new(struct udev* u) {
    (void)u;
    return &enumeration;
}
struct udev_enumerate* udev_enumerate_unref(struct udev_enumerate* e) {
    (void)e;
    return NULL;
}
int udev_enumerate_add_match_subsystem(struct udev_enumerate* e, const char* s) {
    (void)e;
    (void)s;
    return 0;
}
int udev_enumerate_scan_devices(struct udev_enumerate* e) {
    (void)e;
    ReadNodes();
    return 0;
}
void* udev_enumerate_get_list_entry(struct udev_enumerate* e) {
    (void)e;
    return nodeCount ? &entries[0] : NULL;
}
void* udev_list_entry_get_next(void* entry) {
    const int i = IndexOf(entry);
    return (i >= 0 && i + 1 < nodeCount) ? &entries[i + 1] : NULL;
}
const char* udev_list_entry_get_name(void* entry) {
    const int i = IndexOf(entry);
    return i >= 0 ? syspaths[i] : NULL;
}
void* udev_device_new_from_syspath(struct udev* u, const char* p) {
    (void)u;
    for (int i = 0; i < nodeCount; ++i) {
        if (p && strcmp(p, syspaths[i]) == 0)
            return nodes[i][0] ? &entries[i] : NULL;
    }
    return NULL;
}
void* udev_device_new_from_subsystem_sysname(struct udev* u, const char* s, const char* n) {
    (void)u;
    (void)s;
    (void)n;
    return NULL;
}
void* udev_device_unref(void* d) {
    (void)d;
    return NULL;
}
const char* udev_device_get_devnode(void* d) {
    const int i = IndexOf(d);
    return i >= 0 ? nodes[i] : NULL;
}
dev_t udev_device_get_devnum(void* d) {
    return (dev_t)(IndexOf(d) + 1);
}
const char* udev_device_get_syspath(void* d) {
    const int i = IndexOf(d);
    return i >= 0 ? syspaths[i] : NULL;
}
const char* udev_device_get_property_value(void* d, const char* k) {
    (void)d;
    (void)k;
    return NULL;
}
void* udev_device_get_parent_with_subsystem_devtype(void* d, const char* s, const char* t) {
    (void)d;
    (void)s;
    (void)t;
    return NULL;
}
const char* udev_device_get_sysattr_value(void* d, const char* a) {
    (void)d;
    (void)a;
    return NULL;
}
void* udev_monitor_new_from_netlink(struct udev* u, const char* n) {
    (void)u;
    (void)n;
    return NULL;
}
void* udev_monitor_unref(void* m) {
    (void)m;
    return NULL;
}
int udev_monitor_filter_add_match_subsystem_devtype(void* m, const char* s, const char* t) {
    (void)m;
    (void)s;
    (void)t;
    return 0;
}
int udev_monitor_enable_receiving(void* m) {
    (void)m;
    return 0;
}
int udev_monitor_get_fd(void* m) {
    (void)m;
    return -1;
}
#ifndef RX47_STANDIN_WITHOUT_MONITOR_RECEIVE
void* udev_monitor_receive_device(void* m) {
    (void)m;
    return NULL;
}
#endif
