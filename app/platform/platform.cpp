/*
 * Keeps the one installed service set in a function-local static and hands out references to its
 * members. install() and resetForTesting() replace the whole set and destroy the services it held.
 * References taken before either call must therefore not be used after it.
 */
#include "platform/platform.h"

#include <stdexcept>

namespace tolvex {
namespace {

PlatformServices& installed() {
    static PlatformServices services;
    return services;
}

template <typename T>
T& require(const std::unique_ptr<T>& service, const char* name) {
    if (!service) {
        throw std::logic_error(std::string("platform service not installed: ") + name);
    }
    return *service;
}

}  // namespace

void Platform::install(PlatformServices services) {
    installed() = std::move(services);
}

void Platform::resetForTesting() {
    installed() = PlatformServices{};
}

Updater& Platform::updater() {
    return require(installed().updater, "updater");
}

LaunchAtLogin& Platform::launchAtLogin() {
    return require(installed().launchAtLogin, "launch at login");
}

ShareSheet& Platform::shareSheet() {
    return require(installed().shareSheet, "share sheet");
}

DeviceInfo& Platform::deviceInfo() {
    return require(installed().deviceInfo, "device info");
}

PackageInfo& Platform::packageInfo() {
    return require(installed().packageInfo, "package info");
}

SystemOpener& Platform::systemOpener() {
    return require(installed().systemOpener, "system opener");
}

}  // namespace tolvex
