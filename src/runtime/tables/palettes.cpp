/*
 * Offers lists of #rrggbb colours for people, zombies, rats, cars and aliens, one function per
 * list. Unlike the JSON tables, nothing is cached: each call goes through detail::palette again.
 * The lists differ in length, from 6 to 16 colours, so an index must be bounded by the size of the
 * list it is used on.
 */
#include "runtime/tables/runtime_tables.hpp"

namespace marrowby::tables {

// Fixed colours for generated looks; they never change while the program runs.

plume::Array npc_skin_palette() {
    // Ordered from lightest to darkest, with red, green and blue all falling at each step, so a
    // position also tells the relative tone.
    return detail::palette({"#f2d2b6", "#dca77d", "#bd8059", "#955f44", "#70422f", "#4d2d23"});
}

plume::Array npc_shirt_palette() {
    // Sixteen shirts against twelve trousers: an index drawn for one list cannot be reused for the
    // other.
    return detail::palette({"#315d86", "#8a3f4f", "#4b7450", "#9b7744", "#65558a", "#48777a", "#a65c37", "#4f555c",
                            "#b66b8d", "#6e8fb7", "#9a5f93", "#718449", "#b47752", "#47737f", "#7b6460", "#c29245"});
}

plume::Array npc_pants_palette() {
    return detail::palette({"#24364f", "#3d4148", "#554735", "#2f4d43", "#51405e", "#24282d", "#414f67", "#635447",
                            "#374651", "#59465a", "#38483b", "#302d39"});
}

plume::Array npc_hair_palette() {
    return detail::palette(
        {"#211812", "#4a2d1b", "#714426", "#a66a36", "#b5a08b", "#343238", "#d4b26c", "#7e5238", "#d7d1c2", "#29252a"});
}

plume::Array npc_shoe_palette() {
    return detail::palette({"#17191c", "#352a24", "#4a4c50", "#222c36", "#403342", "#243b3d"});
}

plume::Array npc_dingy_shirt_palette() {
    // Muted on purpose of use: no channel here exceeds 6a (106), while the ordinary shirts reach
    // c2 (194).
    return detail::palette(
        {"#4b4d45", "#5b5044", "#46524b", "#554755", "#3e4a52", "#6a4c3f", "#664c5f", "#4d5f69", "#686044", "#604947"});
}

plume::Array npc_dingy_pants_palette() {
    return detail::palette({"#30343a", "#403b34", "#35433e", "#3d3945", "#282d31", "#443547", "#36464d", "#4c4737"});
}

plume::Array zombie_skin_palette() {
    // The first eight are greenish, the rest mostly purple, blue-grey and tan, so an even pick
    // gives green half of the time.
    return detail::palette({"#b6c979", "#94ad5e", "#78944f", "#637e43", "#506b39", "#8fa660", "#a8ba70", "#435c34",
                            "#8e72a6", "#725d90", "#a68ab0", "#667f92", "#778a9a", "#a49b65", "#8f7b61", "#775f79"});
}

plume::Array zombie_clothes_palette() {
    return detail::palette(
        {"#4f5146", "#4a433c", "#394b45", "#514553", "#55513e", "#554256", "#465264", "#665348", "#3f5655"});
}

plume::Array zombie_hair_palette() {
    return detail::palette({"#25251f", "#3b382e", "#58574f", "#6a6656", "#3d3444", "#6b5b53"});
}

plume::Array rat_color_palette() {
    return detail::palette({"#8c6a4f", "#6e665f", "#3f3937", "#a49079", "#5c493b", "#b9b1a3"});
}

plume::Array car_color_palette() {
    return detail::palette({"#8e3131", "#345a82", "#d4d4cf", "#20262c", "#777d82", "#9a7a51", "#46735e"});
}

plume::Array alien_color_palette() {
    return detail::palette({"#b9c5b0", "#9eaa9a", "#7ea76d", "#64965e", "#4e7f52", "#8a9394"});
}

}  // namespace marrowby::tables
