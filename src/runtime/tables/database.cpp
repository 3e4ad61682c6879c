/*
 * Supplies the rows of an in-game encyclopedia as a plume::Array. The text sits in one raw string
 * literal holding a JSON array, and database_defs() turns it into rows on the first call, then
 * answers later calls from that cached result. The rows are grouped as 12 officers, 34 NPCs, 5
 * bosses and 13 objects, 64 in all. The ids carry the links to other tables: the officer ids and
 * names match those of skins() in equipment.cpp, in the same order, and rail_gun, dynamite,
 * grenade and medieval_sword are also shop item ids.
 */
#include "runtime/tables/runtime_tables.hpp"

namespace marrowby::tables {

namespace {

// Entry ids are the ids of what they describe, so meeting a thing discovers its entry.
// "variant" only where the preview look is generated at random.
constexpr const char* DATABASE_JSON = R"json([
{"id": "company", "category": "OFFICERS", "name": "OFFICER CORVANE", "sprite": "humanoid", "archetype": "company", "desc": "The standard night officer. One flashlight, one slightly bent baton and a contract nobody has read all the way through."},
{"id": "mall", "category": "OFFICERS", "name": "MALL OFFICER MASON", "sprite": "humanoid", "archetype": "mall", "desc": "Transferred from a dying mall. Knows every dead escalator and every excuse."},
{"id": "retro", "category": "OFFICERS", "name": "OLD-TIMER RICK", "sprite": "humanoid", "archetype": "retro", "desc": "A veteran of the training-tape era. Has rewound more safety videos than most officers have watched."},
{"id": "corporate", "category": "OFFICERS", "name": "CORPORATE CONTRACTOR", "sprite": "humanoid", "archetype": "corporate", "desc": "Sent by head office to observe, assess and occasionally patrol. Invoices separately."},
{"id": "hivis", "category": "OFFICERS", "name": "HI-VIS HERO", "sprite": "humanoid", "archetype": "hivis", "desc": "Visible from the far end of the parking lot. Management counts being seen as a deterrent."},
{"id": "vell", "category": "OFFICERS", "name": "OFFICER VELL", "sprite": "humanoid", "archetype": "vell", "desc": "A plague-doctor officer in a white mask, wide-brim hat and long coat. The eyes behind the mask react when a threat comes near."},
{"id": "knight", "category": "OFFICERS", "name": "SIR NIGHTWATCH", "sprite": "humanoid", "archetype": "knight", "desc": "A fair-costume knight who kept the armour. Treats the parking lot as a realm to be defended."},
{"id": "alien_officer", "category": "OFFICERS", "name": "OFFICER X-CORVANE", "sprite": "humanoid", "archetype": "alien_officer", "desc": "An extraterrestrial on transfer. The personnel file lists the previous site as \"elsewhere\"."},
{"id": "brit_constable", "category": "OFFICERS", "name": "CONSTABLE NINE", "sprite": "humanoid", "archetype": "brit_constable", "desc": "A constable-style guard in a custodian helmet. Files every incident in triplicate and apologises to it."},
{"id": "cyborg", "category": "OFFICERS", "name": "OFFICER UNIT-CORVANE", "sprite": "humanoid", "archetype": "cyborg", "desc": "A rebuilt cybernetic officer. Firmware updates are scheduled during shifts, unfortunately."},
{"id": "violet_9", "category": "OFFICERS", "name": "OFFICER VIOLET-9", "sprite": "humanoid", "archetype": "violet_9", "desc": "A purple uniform fitted with mascot shell parts. The costume budget was described as efficient."},
{"id": "hazmat", "category": "OFFICERS", "name": "BACKROOMS HAZMAT TECH", "sprite": "humanoid", "archetype": "hazmat", "desc": "A hazmat technician found in the backrooms. Only officers who reach Room 100 get to sign this one out."},
{"id": "brisa", "category": "NPCS", "name": "BRISA // HOTEL MANAGER", "sprite": "humanoid", "archetype": "brisa", "desc": "Brisa manages the Grand Harbor Hotel and expects the security contract to run itself. Complaints go to her; so does the blame."},
{"id": "hotel_staff", "category": "NPCS", "name": "HOTEL FRONT DESK STAFF", "sprite": "humanoid", "archetype": "hotel_staff", "variant": "staff", "desc": "Front desk staff. Smiles at guests, sighs at security and keeps the spare key cards somewhere."},
{"id": "hotel_cook", "category": "NPCS", "name": "HOTEL COOK", "sprite": "humanoid", "archetype": "hotel_cook", "variant": "cook", "desc": "The hotel's cook. Kitchen access is by invitation only, and nobody has been invited."},
{"id": "hotel_guest", "category": "NPCS", "name": "HOTEL GUEST", "sprite": "humanoid", "archetype": "hotel_guest", "variant": "guest", "desc": "A paying guest of the hotel. Every one checks in with a randomly assembled look, so the front desk has stopped trying to remember faces."},
{"id": "angry_guest", "category": "NPCS", "name": "ANGRY HOTEL GUEST", "sprite": "humanoid", "archetype": "angry_guest", "variant": "angry_guest", "desc": "A guest whose stay has gone wrong. Wants the manager, a refund and, failing both, a fight."},
{"id": "trespasser", "category": "NPCS", "name": "TRESPASSER", "sprite": "humanoid", "archetype": "trespasser", "variant": "trespasser", "desc": "Not supposed to be here. Knows it. Does not care."},
{"id": "shoplifter", "category": "NPCS", "name": "SHOPLIFTER", "sprite": "humanoid", "archetype": "shoplifter", "variant": "shoplifter", "desc": "Hood up, pockets full. Considers the five-finger discount a loyalty programme."},
{"id": "rat", "category": "NPCS", "name": "GIANT RAT", "sprite": "special", "archetype": "rat", "variant": "rat", "desc": "A rat of unreasonable size. Facilities lists it as a pest; it lists Facilities as food."},
{"id": "cart", "category": "NPCS", "name": "POSSESSED SHOPPING CART", "sprite": "special", "archetype": "cart_enemy", "desc": "A shopping cart with a bad wheel and a worse attitude. Returns itself to no corral."},
{"id": "zombie", "category": "NPCS", "name": "ZOMBIE", "sprite": "humanoid", "archetype": "zombie", "variant": "zombie", "desc": "Formerly a customer. Still wants in after closing time."},
{"id": "officer_zombie", "category": "NPCS", "name": "OFFICER ZOMBIE", "sprite": "humanoid", "archetype": "officer_zombie", "variant": "officer_zombie", "desc": "An officer who never clocked out. Still in uniform; no longer following procedure."},
{"id": "child", "category": "NPCS", "name": "CHILD", "sprite": "humanoid", "archetype": "child", "variant": "child", "desc": "A child separated from a responsible adult. Not a threat, whatever the noise level suggests."},
{"id": "child_zombie", "category": "NPCS", "name": "CHILD ZOMBIE", "sprite": "humanoid", "archetype": "child_zombie", "variant": "child_zombie", "desc": "A zombie, only smaller and faster. Terrible for morale."},
{"id": "homeless", "category": "NPCS", "name": "HOMELESS DRIFTER", "sprite": "humanoid", "archetype": "homeless", "variant": "homeless", "desc": "A drifter looking for somewhere warm to spend the night. The site's heating is, regrettably, excellent."},
{"id": "gang_red", "category": "NPCS", "name": "PARKING LOT POSSE", "sprite": "humanoid", "archetype": "gang_red", "variant": "gang_red", "desc": "The Parking Lot Posse. Claims the east lot as turf and pays for none of it."},
{"id": "gang_blue", "category": "NPCS", "name": "CLEARANCE AISLE CREW", "sprite": "humanoid", "archetype": "gang_blue", "variant": "gang_blue", "desc": "The Clearance Aisle Crew. Everything is marked down, including their respect for security."},
{"id": "gang_green", "category": "NPCS", "name": "BROKEN WINDOW BOYZ", "sprite": "humanoid", "archetype": "gang_green", "variant": "gang_green", "desc": "The Broken Window Boyz. The name is also the business plan."},
{"id": "dog_bulldog", "category": "NPCS", "name": "BULLDOG", "sprite": "special", "archetype": "dog_bulldog", "variant": "dog", "desc": "A bulldog of firm opinions. Bites first, sits later."},
{"id": "dog_shepherd", "category": "NPCS", "name": "SHEPHERD DOG", "sprite": "special", "archetype": "dog_shepherd", "variant": "dog", "desc": "A shepherd dog with strong herding instincts. The herd, unfortunately, is you."},
{"id": "dog_hound", "category": "NPCS", "name": "HOUND DOG", "sprite": "special", "archetype": "dog_hound", "variant": "dog", "desc": "A hound that follows its nose, usually straight to an ankle."},
{"id": "zombie_dog_bulldog", "category": "NPCS", "name": "ZOMBIE BULLDOG", "sprite": "special", "archetype": "zombie_dog_bulldog", "variant": "zombie_dog", "desc": "A bulldog that came back. Still stubborn, now also undead."},
{"id": "zombie_dog_shepherd", "category": "NPCS", "name": "ZOMBIE SHEPHERD", "sprite": "special", "archetype": "zombie_dog_shepherd", "variant": "zombie_dog", "desc": "A shepherd that kept herding after death. Good-dog status revoked."},
{"id": "zombie_dog_hound", "category": "NPCS", "name": "ZOMBIE HOUND", "sprite": "special", "archetype": "zombie_dog_hound", "variant": "zombie_dog", "desc": "An undead hound. The nose still works; nothing else should."},
{"id": "alien", "category": "NPCS", "name": "UNAUTHORIZED EXTRATERRESTRIAL", "sprite": "special", "archetype": "alien", "desc": "An unauthorized extraterrestrial. No visitor badge and no interest in getting one."},
{"id": "xeno_stalker", "category": "NPCS", "name": "VENT-STALKER XENO", "sprite": "special", "archetype": "xeno_stalker", "desc": "A xeno that lives in the vents. Maintenance stopped taking tickets about the noises."},
{"id": "hazmat_zombie", "category": "NPCS", "name": "CORRUPTED HAZMAT TECH", "sprite": "humanoid", "archetype": "hazmat_zombie", "desc": "A hazmat technician who stayed in the backrooms too long. The suit held up; the technician did not."},
{"id": "vampire", "category": "NPCS", "name": "MARROWBY VAMPIRE", "sprite": "humanoid", "archetype": "vampire", "desc": "The local vampire. Works nights only, which makes it the most punctual employee on site."},
{"id": "ghost", "category": "NPCS", "name": "UNLICENSED APPARITION", "sprite": "special", "archetype": "ghost", "desc": "An apparition operating without a licence. It passes through doors and furniture, and touching it gives a brief paranormal shock."},
{"id": "demon", "category": "NPCS", "name": "UNAUTHORIZED INFERNAL ENTITY", "sprite": "special", "archetype": "demon", "desc": "An infernal entity with no work permit. It throws hellfire, and the burns keep hurting for a little while."},
{"id": "skeleton", "category": "NPCS", "name": "BONE-THROWING SKELETON", "sprite": "special", "archetype": "skeleton", "desc": "A skeleton that throws bones at the officer. Where it keeps finding spare ones is under review."},
{"id": "animatronic_bear", "category": "NPCS", "name": "FREDDIE-ISH BEAR UNIT", "sprite": "special", "archetype": "animatronic_bear", "desc": "A bear-shaped stage unit from the family restaurant. The warranty expired; the routine did not."},
{"id": "animatronic_bunny", "category": "NPCS", "name": "BUN-BUN STAGE UNIT", "sprite": "special", "archetype": "animatronic_bunny", "desc": "A bunny stage unit that stands perfectly still, then moves in sudden bursts. Maintenance calls it a servo issue."},
{"id": "animatronic_chicken", "category": "NPCS", "name": "CHIK-N-SLIP UNIT", "sprite": "special", "archetype": "animatronic_chicken", "desc": "A chicken stage unit, still wearing its bib. Still asking whether you are hungry."},
{"id": "animatronic_fox", "category": "NPCS", "name": "RIPCORD FOX UNIT", "sprite": "special", "archetype": "animatronic_fox", "desc": "A fox unit that idles behind its curtain, then sprints. The out-of-order sign was optimistic."},
{"id": "property_manager_q", "category": "BOSSES", "name": "PROPERTY MANAGER Q", "sprite": "humanoid", "archetype": "property_manager_q", "desc": "Property Manager Q. Holds the master keys, the budget and a grudge against the security contract."},
{"id": "qs_assistant", "category": "BOSSES", "name": "Q'S ASSISTANT", "sprite": "humanoid", "archetype": "qs_assistant", "desc": "Q's assistant clings to the property manager and reinforces him. Deal with the assistant or the meeting never ends."},
{"id": "supervisor", "category": "BOSSES", "name": "NIGHT SUPERVISOR", "sprite": "humanoid", "archetype": "supervisor", "desc": "The night supervisor. Reviews your performance personally, and with force."},
{"id": "ufo_boss", "category": "BOSSES", "name": "UNAUTHORIZED UFO", "sprite": "special", "archetype": "ufo_boss", "desc": "An unauthorized flying object. It fires plasma, lifts things with a tractor beam and calls in extraterrestrial backup."},
{"id": "jolly_roger", "category": "BOSSES", "name": "JOLLY ROGER", "sprite": "humanoid", "archetype": "jolly_roger", "desc": "Found only in the backrooms, guarding the exit. Facilities denies both the exit and the pirate."},
{"id": "car", "category": "OBJECTS", "name": "CAR", "sprite": "special", "archetype": "car", "variant": "car", "desc": "A parked car. Probably belongs to someone. Probably not insured for this."},
{"id": "shopping_cart", "category": "OBJECTS", "name": "SHOPPING CART", "sprite": "special", "archetype": "shopping_cart", "desc": "An ordinary shopping cart. For now."},
{"id": "crate", "category": "OBJECTS", "name": "SECURED CRATE", "sprite": "special", "archetype": "crate", "desc": "A secured crate with credits inside and a lock that disagrees. Bolt cutters settle the argument."},
{"id": "coffee", "category": "OBJECTS", "name": "BREAKROOM COFFEE", "sprite": "special", "archetype": "coffee", "desc": "Breakroom coffee. Briefly boosts movement and weapon speed, then a short crash. It heals nothing, including morale."},
{"id": "creatine", "category": "OBJECTS", "name": "CREATINE SHAKE", "sprite": "special", "archetype": "creatine", "desc": "A creatine shake. For a while it gives +30% melee damage and +15% melee reach. Tastes like a gym bag."},
{"id": "donut", "category": "OBJECTS", "name": "DOUGHNUT", "sprite": "special", "archetype": "donut", "variant": "donut", "desc": "A doughnut that restores health. The frosting varies from box to box; the calories do not."},
{"id": "handcuffs", "category": "OBJECTS", "name": "HANDCUFFS", "sprite": "special", "archetype": "handcuffs", "desc": "Standard-issue handcuffs. The key is somewhere in lost property."},
{"id": "golf_cart", "category": "OBJECTS", "name": "SECURITY GOLF CART", "sprite": "special", "archetype": "golf_cart_db", "desc": "The authorized security golf cart. It drives through the site whether or not anyone is in the way."},
{"id": "security_camera", "category": "OBJECTS", "name": "SECURITY CAMERA", "sprite": "special", "archetype": "security_camera_db", "desc": "A security camera. Records everything, watches nothing, reports to nobody."},
{"id": "rail_gun", "category": "OBJECTS", "name": "EXPERIMENTAL RAIL GUN", "sprite": "item", "archetype": "rail_gun", "desc": "An experimental rail gun. It charges visibly before each shot, hits very hard and pierces through the line."},
{"id": "dynamite", "category": "OBJECTS", "name": "INCIDENT DYNAMITE", "sprite": "item", "archetype": "dynamite", "desc": "Incident dynamite. Thrown bundles land before they detonate, and the blast is strongest at the centre."},
{"id": "grenade", "category": "OBJECTS", "name": "TACTICAL GRENADE", "sprite": "item", "archetype": "grenade", "desc": "A tactical grenade. Short fuse, a smaller blast than dynamite and a quick follow-up."},
{"id": "medieval_sword", "category": "OBJECTS", "name": "MEDIEVAL INCIDENT SWORD", "sprite": "item", "archetype": "medieval_sword", "desc": "A medieval incident sword. Medium reach, heavy damage, and a sweep that clips a second threat."}
])json";

}  // namespace

// An id and its archetype are usually the same string, but three rows differ: cart uses
// cart_enemy, golf_cart uses golf_cart_db and security_camera uses security_camera_db. Code that
// needs the archetype must therefore read that field instead of reusing the id. A variant can also
// be shared or shortened: the three living dogs have the variant dog, the three undead ones
// zombie_dog, and hotel_guest has guest. Rows with a fixed preview leave the key out entirely, so
// a reader has to cope with its absence.
plume::Array database_defs() {
    // A function-local static is initialised when control first reaches it, so the JSON is parsed
    // once, on demand, and does not depend on the order in which other globals are set up. Threads
    // that arrive during the first call wait for it to finish. If parse_rows threw, the static
    // would stay uninitialised and the next call would try again. The column list is empty because
    // every field here is a string. The raw literal keeps backslashes, so the escaped quotes
    // around elsewhere reach the parser as JSON escapes.
    static const plume::Array rows = detail::parse_rows("database_defs", DATABASE_JSON, {});
    // What leaves the function is the result of duplicate(true), made anew for each call, and not
    // the cached array itself. The cache serves every later caller, so it must keep the content it
    // was parsed with. The price is one duplication of 64 rows per call, which makes it worth
    // holding on to the result in code that runs often.
    return rows.duplicate(true);
}

}  // namespace marrowby::tables
